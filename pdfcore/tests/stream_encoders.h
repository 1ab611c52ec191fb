#pragma once

// Encoders for building stream fixtures: the stored bytes a filter decodes back to `bytes`.

#include "stream_codec.h"
#include "testsupport/hex.h"

#include <string>

namespace pdfcore {

// A zlib stream at the default level.
inline std::string Flate(const std::string& bytes) {
    return DeflateStreamBytes(bytes).value();
}

// /ASCIIHexDecode data: two digits per byte and the ">" end mark.
inline std::string Hex(const std::string& bytes) {
    return testsupport::Hex(bytes) + ">";
}

// /RunLengthDecode data of literal runs only: up to 128 bytes behind each length byte, then
// the end mark.
inline std::string RunLength(const std::string& bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 128) {
        const std::string run = bytes.substr(at, 128);
        out += static_cast<char>(run.size() - 1);
        out += run;
    }
    return out + '\x80';
}

} // namespace pdfcore
