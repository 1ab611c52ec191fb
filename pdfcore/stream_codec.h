#pragma once

// What the object model needs from the stream filters (implemented in write/filter_stream.cpp):
// the decode pipeline behind TPDFStream::Decode and the Flate encoder behind
// TPDFStream::SetContent.

#include <optional>
#include <string>
#include <string_view>

namespace pdfcore {

class TPDFStream;
struct TPDFDecodeContext;

// The stream's data run through its /Filter chain (resolved), with the parameters of
// /DecodeParms (or /DP). Never fails; `context` (may be null) bounds the output.
std::string DecodeStreamData(const TPDFStream& stream, TPDFDecodeContext* context);
// A complete zlib stream of `bytes` at the default level; nullopt when zlib fails.
std::optional<std::string> DeflateStreamBytes(std::string_view bytes);

} // namespace pdfcore
