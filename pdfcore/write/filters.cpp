/*
 * Maps filter names to the decoders this library has and runs a filter chain over stored stream
 * bytes. DecodeFilterChain works on a copy of the input and hands each step the previous step's
 * output, its parameters and the shared decode context. A step it cannot decode leaves the bytes
 * untouched and only marks the context.
 */
#include "write/filters.h"

#include "write/filter_ascii.h"
#include "write/filter_flate.h"
#include "write/filter_lzw.h"

#include <algorithm>

namespace pdfcore {

namespace {

// Real chains hold one to three filters. The bound keeps a crafted chain of thousands of
// filters, each allowed MaxOutput bytes, from running for hours; later filters are passed over.
constexpr std::size_t kMaxFilterSteps = 32;

} // namespace

TPDFFilterKind FilterKindOf(std::string_view name) {
    if (name == "FlateDecode" || name == "Fl") {
        return TPDFFilterKind::Flate;
    }
    if (name == "LZWDecode") {
        return TPDFFilterKind::LZW;
    }
    if (name == "ASCII85Decode" || name == "A85") {
        return TPDFFilterKind::ASCII85;
    }
    if (name == "ASCIIHexDecode") {
        return TPDFFilterKind::ASCIIHex;
    }
    return TPDFFilterKind::NotDecoded;
}

// An empty chain counts as fully decodable, since std::all_of is true when there are no elements.
bool DecodesEveryFilter(const TPDFFilterChain& chain) {
    return std::all_of(chain.begin(), chain.end(), [](const TPDFFilterStep& step) {
        return FilterKindOf(step.Name) != TPDFFilterKind::NotDecoded;
    });
}

std::string DecodeFilterChain(std::string_view stored, const TPDFFilterChain& chain,
                              TPDFDecodeContext* context) {
    std::string data(stored);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const TPDFFilterStep& step = chain[i];
        // From index 32 on, every step is treated as unknown: with 40 filters only the first 32
        // can run, and the remaining 8 each set FilterNotApplied.
        const TPDFFilterKind kind =
            i < kMaxFilterSteps ? FilterKindOf(step.Name) : TPDFFilterKind::NotDecoded;
        switch (kind) {
        case TPDFFilterKind::Flate:
            data = InflatePredicted(data, step.Parms, context);
            break;
        case TPDFFilterKind::LZW:
            data = TPDFLZWDecompressor().Decompress(data, step.Parms, context);
            break;
        case TPDFFilterKind::ASCII85:
            data = DecodeASCII85(data, context);
            break;
        case TPDFFilterKind::ASCIIHex:
            data = DecodeASCIIHex(data, context);
            break;
        case TPDFFilterKind::NotDecoded:
            if (context) {
                context->FilterNotApplied = true;
            }
            break;
        }
    }
    return data;
}

} // namespace pdfcore
