#pragma once

#include <string>

#include "pdfalt/errors.h"

namespace pdfalt {

// Runs `action` and returns the message of the library error it raises, or "" when it raises
// none; tests compare the exact text.
template <typename Action> std::string ErrorOf(Action action) {
    try {
        action();
    } catch (const EkvPDFError& error) {
        return error.what();
    }
    return "";
}

} // namespace pdfalt
