#pragma once

#include <string>

namespace cli {

// The --version text: the program's version from the build, then one line per library with
// the version the program runs with ("zlib 1.2.13"). libdeflate is listed only when it is
// loaded into the process; Qt only when the program was built with it.
std::string VersionText();

} // namespace cli
