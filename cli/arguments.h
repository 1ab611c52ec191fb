#pragma once

#include "app/job/job_settings.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// A command line that cannot be run; the message is one line without the program name.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    app::JobSettings Settings; // source mode and paths are filled by ResolvePaths
    bool Help = false;
    bool Version = false;
    bool Quiet = false;
    bool Explain = false;
    std::string ReportJson; // --report-json: a file, "-" for standard output, empty for none
    int Jobs = 0;           // --jobs: files at once in a folder job; 0 = one per core
    std::string Source;
    std::string Output;
};

// Reads the options and the two paths (see UsageText). Options may stand anywhere, as
// "--name value" or "--name=value"; "--" ends them. Throws UsageError.
Arguments ParseArguments(const std::vector<std::string>& args);

// Fills the settings' source mode and paths from SOURCE and OUTPUT: a file gives single-file
// mode, a folder gives folder mode. Throws UsageError when SOURCE does not exist or OUTPUT
// is of the wrong kind.
void ResolvePaths(Arguments& arguments);

// The --help text.
std::string UsageText();

} // namespace cli
