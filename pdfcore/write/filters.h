#pragma once

#include "write/filter_output.h"
#include "write/filter_predictor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdfcore {

// The filters this library decodes. Names are compared byte for byte; besides the full names
// we accept the abbreviations Fl and A85. Every other name (DCTDecode, RunLengthDecode, the
// abbreviations AHx, LZW, RL, DCT, CCF, ...) passes the data on unchanged.
enum class TPDFFilterKind : std::uint8_t {
    NotDecoded = 0,
    Flate,    // FlateDecode, Fl
    LZW,      // LZWDecode
    ASCII85,  // ASCII85Decode, A85
    ASCIIHex, // ASCIIHexDecode
};

TPDFFilterKind FilterKindOf(std::string_view name);

// One filter of a stream's chain as plain values: the filter name (without the slash) and the
// values read from its /DecodeParms dictionary. Without a dictionary the defaults apply, which
// decode exactly like no parameters at all. Flate uses the four predictor fields; LZW also
// EarlyChange.
struct TPDFFilterStep {
    std::string Name;
    TPDFLZWParms Parms;
};
using TPDFFilterChain = std::vector<TPDFFilterStep>;

// True when every filter of the chain is one we decode, so that decoding can yield plain data.
bool DecodesEveryFilter(const TPDFFilterChain& chain);

// Runs the chain over stored stream data, each filter on the output of the previous one. Never
// fails; `context` (may be null) bounds each filter's output and records what went wrong.
// Filters past the 32nd are passed over like unknown ones.
std::string DecodeFilterChain(std::string_view stored, const TPDFFilterChain& chain,
                              TPDFDecodeContext* context = nullptr);

} // namespace pdfcore
