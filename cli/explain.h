#pragma once

#include "app/job/file_outcome.h"

#include <cstdint>
#include <string>

namespace cli {

// Why a file came out as it did, in one line for --explain: "kept the source: every candidate
// was larger (pdfc 1,296,118 bytes)". A file left alone names itself, having no report line.
std::string ExplainOutcome(const app::FileOutcome& outcome);

// A byte count with thousands separators: 1296118 gives "1,296,118".
std::string GroupedNumber(std::int64_t value);

} // namespace cli
