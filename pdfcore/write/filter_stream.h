#pragma once

// The stream filters on the object model: reading a stream's /Filter chain into plain values
// and decoding a TPDFStream. TPDFStream::Decode and TPDFStream::SetContent reach this code
// through stream_codec.h.

#include "stream_codec.h" // DecodeStreamData, DeflateStreamBytes
#include "write/filters.h"

#include <string>

namespace pdfcore {

class TPDFDictionary;

// The chain a stream dictionary describes. /Filter (resolved) is a name (one filter) or an
// array whose names, direct or by reference, are taken in order; anything else gives an empty
// chain. /DecodeParms (resolved), or /DP when /DecodeParms is absent, is a dictionary for the
// first filter or an array whose i-th dictionary (direct or by reference) belongs to the i-th
// filter; filters without one keep the default parameters.
TPDFFilterChain ReadFilterChain(const TPDFDictionary& dictionary);
// The predictor fields and /EarlyChange of one filter's parameter dictionary (numbers resolved
// and rounded; absent or other values keep the defaults).
TPDFLZWParms ReadFilterParms(const TPDFDictionary& parms);

} // namespace pdfcore
