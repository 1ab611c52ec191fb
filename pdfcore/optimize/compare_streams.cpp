/*
 * Prepares stream data for comparison. ReadCompareChain turns /Filter and /DecodeParms into a list
 * of full filter names with their predictor fields. ExactPrefixLength counts the leading filters
 * that can be undone exactly, and DecodeForComparison applies just those to the stored bytes, one
 * at a time under one output bound. SameDecoding decides whether two chains treat equal bytes
 * alike. Run-length data has its own decoder here, used for that name instead of the general
 * filter chain.
 */
#include "optimize/compare_streams.h"

#include "optimize/compare_values.h"
#include "write/filter_stream.h"
#include "write/filters.h"

#include <array>
#include <utility>

namespace pdfcore {

namespace {

// Real chains hold one to three filters; a crafted chain of thousands is compared as stored
// from this point on instead of being decoded thousands of times.
constexpr std::size_t kMaxDecodedFilters = 32;

// Abbreviated filter names mapped to the full names the rest of the comparison matches on.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kAbbreviations = {{
    {"AHx", "ASCIIHexDecode"},
    {"A85", "ASCII85Decode"},
    {"LZW", "LZWDecode"},
    {"Fl", "FlateDecode"},
    {"RL", "RunLengthDecode"},
    {"CCF", "CCITTFaxDecode"},
    {"DCT", "DCTDecode"},
}};

// Names not in the table come back unchanged, so an unknown filter stays distinct under its own
// name.
std::string FullFilterName(std::string_view name) {
    for (const auto& [shortName, fullName] : kAbbreviations) {
        if (name == shortName) {
            return std::string(fullName);
        }
    }
    return std::string(name);
}

// Only these five fields take part; other entries of the parameter dictionaries are not compared.
bool SameParms(const TPDFLZWParms& a, const TPDFLZWParms& b) {
    return a.Predictor == b.Predictor && a.Colors == b.Colors &&
           a.BitsPerComponent == b.BitsPerComponent && a.Columns == b.Columns &&
           a.EarlyChange == b.EarlyChange;
}

} // namespace

TPDFCompareChain ReadCompareChain(const TPDFDictionary& dictionary) {
    TPDFCompareChain chain;
    TPDFObject* filter = dictionary.GetValue("Filter", true);
    const auto addFilter = [&chain](TPDFObject* item) {
        // An item that does not resolve to a name gets an empty name.
        const auto* name = As<TPDFName>(Resolved(item));
        chain.push_back(
            TPDFCompareFilter{name != nullptr ? FullFilterName(name->Value) : "", {}, nullptr});
    };
    if (As<TPDFName>(filter) != nullptr) {
        addFilter(filter);
    } else if (const auto* names = As<TPDFArray>(filter)) {
        for (TPDFObject* item : names->Items()) {
            addFilter(item);
        }
    }
    // With no filter there is nothing for parameters to attach to.
    if (chain.empty()) {
        return chain;
    }
    // /DecodeParms is used whenever that key is present, whatever its value; /DP is read only when
    // /DecodeParms is absent.
    const char* parmsKey = dictionary.IndexOf("DecodeParms") >= 0 ? "DecodeParms" : "DP";
    TPDFObject* parms = dictionary.GetValue(parmsKey, true);
    const auto setParms = [](TPDFCompareFilter& step, TPDFObject* value) {
        step.ParmsObject = value;
        // A value that is not a dictionary, such as null, is still kept as ParmsObject but leaves
        // Parms at its defaults.
        if (const auto* dictionaryValue = As<TPDFDictionary>(value)) {
            step.Parms = ReadFilterParms(*dictionaryValue);
        }
    };
    // A single dictionary goes with the first filter only.
    if (As<TPDFDictionary>(parms) != nullptr) {
        setParms(chain.front(), parms);
    } else if (const auto* list = As<TPDFArray>(parms)) {
        // An array pairs with the filters by position, and extra items on either side are ignored.
        // Filters beyond the array keep default Parms and a null ParmsObject.
        const std::size_t count = std::min(chain.size(), list->Items().size());
        for (std::size_t i = 0; i < count; ++i) {
            setParms(chain[i], Resolved(list->Items()[i]));
        }
    }
    return chain;
}

bool DecodesExactly(std::string_view name) {
    // RunLength is accepted by name; every other filter counts as exact when FilterKindOf does not
    // report NotDecoded.
    return name == "RunLengthDecode" || FilterKindOf(name) != TPDFFilterKind::NotDecoded;
}

std::size_t ExactPrefixLength(const TPDFCompareChain& chain) {
    std::size_t length = 0;
    // Stops at the first filter that does not decode exactly, so nothing after an image codec is
    // undone; for example, [Fl, DCT, Fl] gives 1.
    while (length < chain.size() && length < kMaxDecodedFilters &&
           DecodesExactly(chain[length].Name)) {
        ++length;
    }
    return length;
}

bool SameDecoding(const TPDFCompareChain& a, const TPDFCompareChain& b) {
    // Whole chains are compared, exact filters and the rest alike, so an image codec's name and
    // predictor fields must match too.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name || !SameParms(a[i].Parms, b[i].Parms)) {
            return false;
        }
    }
    return true;
}

TPDFComparableData DecodeForComparison(const TPDFStream& stream, const TPDFCompareChain& chain,
                                       std::size_t maxOutput) {
    TPDFComparableData result;
    // Starts from the stored bytes; with no exact filter they are returned unchanged, with Decoded
    // 0.
    result.Bytes = std::string(stream.Data());
    TPDFDecodeContext context;
    // One context serves every step, so the bound applies to each filter's output and a limit hit
    // in any step ends the loop.
    context.MaxOutput = maxOutput;
    const std::size_t exact = ExactPrefixLength(chain);
    while (result.Decoded < exact) {
        const TPDFCompareFilter& filter = chain[result.Decoded];
        if (filter.Name == "RunLengthDecode") {
            result.Bytes = DecodeRunLength(result.Bytes, &context);
        } else {
            result.Bytes = DecodeFilterChain(result.Bytes,
                                             {TPDFFilterStep{filter.Name, filter.Parms}}, &context);
        }
        // Decoded also counts the filter that hit the bound, since its cut-short output is what
        // Bytes now holds.
        ++result.Decoded;
        if (context.LimitReached) {
            result.LimitReached = true;
            break;
        }
    }
    return result;
}

std::string DecodeRunLength(std::string_view data, TPDFDecodeContext* context) {
    // The output starts with room for twice the input, and the context's bound applies to what is
    // written.
    TPDFOutputBuffer output(context, data.size() * 2);
    std::size_t at = 0;
    while (at < data.size()) {
        const auto length = static_cast<std::uint8_t>(data[at++]);
        // 128 ends the data even when bytes follow it.
        if (length == 128) {
            break;
        }
        if (length < 128) {
            // A literal run cut short by the end of the data copies what remains; for example,
            // length byte 4 with 2 bytes left copies 2.
            const std::size_t count = std::min<std::size_t>(length + 1u, data.size() - at);
            if (!output.Append(data.data() + at, count)) {
                break;
            }
            at += count;
            continue;
        }
        // A repeat length with no byte after it ends the data.
        if (at >= data.size()) {
            break;
        }
        // For example, length byte 255 repeats the next byte 2 times, and 129 repeats it 128
        // times.
        const std::size_t count = 257u - length;
        // Reserve fails at the bound, and the output ends with what was already written. Otherwise
        // the bytes are filled into the reserved space and then committed.
        if (!output.Reserve(count)) {
            break;
        }
        std::fill_n(output.Data() + output.Size(), count, data[at++]);
        output.Commit(count);
    }
    return output.Take();
}

} // namespace pdfcore
