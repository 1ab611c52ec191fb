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

// `data` as one zlib stream at `level` (0-9, or -1 for zlib's default), made by zlib itself: the
// reference that the libraries' Flate encoders are held against, and the raw material of Flate
// fixtures.
std::string DeflateData(std::string_view data, int level);

} // namespace testsupport
