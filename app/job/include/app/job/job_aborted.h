#pragma once

#include <stdexcept>

namespace app {

// Thrown from a view's Yield when the user gives up the file in work (a second stop request).
// It unwinds through the pipelines, whose temporary and working files are removed on the way.
class JobAborted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace app
