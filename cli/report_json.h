#pragma once

#include "app/job/file_outcome.h"

#include <string>

namespace cli {

// One line of --report-json (JSON Lines, without the newline):
// {"source":…,"destination":…,"source_bytes":…,"output_bytes":…,"algorithm":"extreme",
//  "candidates":{"pdf0":…,"pdfc":…},"refused":{"pdfc":"…"},"winner":"pdfc"|"source kept"|null,
//  "reason":null|"…"}
// Candidates keep the order they were tried in; "refused" holds those the read-back check
// turned down, with the difference it found. Bytes of a path that are not UTF-8 show as
// U+FFFD.
std::string OutcomeJson(const app::FileOutcome& outcome);

} // namespace cli
