#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// Decoders of the two filters our writers put in front of a stream's own filters, written
// apart from both libraries so that tests can judge their output. nullopt for data that does
// not decode completely.
std::optional<std::string> InflateData(std::string_view data);
std::optional<std::string> RunLengthDecodeData(std::string_view data);

} // namespace testsupport
