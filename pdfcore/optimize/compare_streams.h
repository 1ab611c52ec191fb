#pragma once

// Stream data as the read-back comparison sees it: the stored bytes with every filter at the
// front of the chain that decodes exactly taken off, and the filters that are left (image
// codecs and names we do not know), which are compared by name and parameters instead.

#include "objects.h"
#include "write/filter_output.h"
#include "write/filter_predictor.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pdfcore {

// One filter of a stream's chain.
struct TPDFCompareFilter {
    std::string Name;                  // abbreviations (Fl, AHx, RL, DCT, ...) spelled out
    TPDFLZWParms Parms;                // the predictor fields, for Flate and LZW
    TPDFObject* ParmsObject = nullptr; // the parameter dictionary as stored, or nullptr
};
using TPDFCompareChain = std::vector<TPDFCompareFilter>;

// The stream's chain: /Filter (a name or an array of names, items resolved) with /DecodeParms
// (or /DP) matched by position. An item that is not a name gets an empty name, which no
// decoder takes, so the data from there on is compared as stored.
TPDFCompareChain ReadCompareChain(const TPDFDictionary& dictionary);

// True for the filters that give back exactly the bytes they were made from: Flate, LZW,
// ASCII85, ASCIIHex and RunLength (full names).
bool DecodesExactly(std::string_view name);

// Number of filters at the front of the chain that DecodeForComparison takes off (at most 32:
// a crafted chain of thousands is compared as stored from there on).
std::size_t ExactPrefixLength(const TPDFCompareChain& chain);

// Two chains that turn equal stored bytes into equal decoded bytes: the same names and the
// same predictor fields.
bool SameDecoding(const TPDFCompareChain& a, const TPDFCompareChain& b);

struct TPDFComparableData {
    std::string Bytes;
    std::size_t Decoded = 0;   // filters taken off the front of the chain
    bool LimitReached = false; // a decoder stopped at the output bound: Bytes are cut short
};

// Applies the exact filters at the front of `chain` to the stream's stored bytes. Damaged
// data decodes as far as it goes (both sides of a comparison then read it alike); the output
// of each filter is bounded by `maxOutput`.
TPDFComparableData DecodeForComparison(const TPDFStream& stream, const TPDFCompareChain& chain,
                                       std::size_t maxOutput);

// Decodes /RunLengthDecode data: a length byte n below 128 copies the next n + 1 bytes, above
// 128 repeats the next byte 257 - n times, and 128 ends the data. A run cut short by the end
// of the data gives what is there.
std::string DecodeRunLength(std::string_view data, TPDFDecodeContext* context = nullptr);

} // namespace pdfcore
