/*
 * Turns a stream dictionary's /Filter and /DecodeParms (or /DP) entries into a chain of plain
 * filter steps, then runs that chain over the stream's stored bytes. ReadFilterChain collects the
 * filter names first and then pairs parameter dictionaries with them by position, reading each
 * through ReadFilterParms. DecodeStreamData hands the finished chain and the caller's decode
 * context to DecodeFilterChain.
 */
#include "write/filter_stream.h"

#include "objects.h"
#include "write/filter_flate.h"

#include <algorithm>
#include <optional>

namespace pdfcore {

namespace {

// Array items may be references too: a filter name or a parameter dictionary kept as an
// indirect object is still part of the chain.
TPDFObject* ResolveItem(TPDFObject* item) {
    if (auto* reference = As<TPDFIndRef>(item)) {
        return reference->Resolve();
    }
    return item;
}

} // namespace

TPDFLZWParms ReadFilterParms(const TPDFDictionary& parms) {
    TPDFLZWParms result;
    result.Predictor = parms.GetInteger("Predictor", result.Predictor);
    result.Colors = parms.GetInteger("Colors", result.Colors);
    result.BitsPerComponent = parms.GetInteger("BitsPerComponent", result.BitsPerComponent);
    result.Columns = parms.GetInteger("Columns", result.Columns);
    result.EarlyChange = parms.GetInteger("EarlyChange", result.EarlyChange);
    return result;
}

TPDFFilterChain ReadFilterChain(const TPDFDictionary& dictionary) {
    TPDFFilterChain chain;
    TPDFObject* filter = dictionary.GetValue("Filter", true);
    if (const auto* name = As<TPDFName>(filter)) {
        chain.push_back(TPDFFilterStep{name->Value, {}});
    } else if (const auto* names = As<TPDFArray>(filter)) {
        for (TPDFObject* item : names->Items()) {
            if (const auto* itemName = As<TPDFName>(ResolveItem(item))) {
                chain.push_back(TPDFFilterStep{itemName->Value, {}});
            }
        }
    }
    // A dictionary without usable filter names needs no parameters, so neither parameter key is
    // read.
    if (chain.empty()) {
        return chain;
    }
    // /DP is used only when no /DecodeParms key exists at all; a /DecodeParms of another type
    // still wins and leaves every step on defaults.
    const char* parmsKey = dictionary.IndexOf("DecodeParms") >= 0 ? "DecodeParms" : "DP";
    TPDFObject* parms = dictionary.GetValue(parmsKey, true);
    if (const auto* single = As<TPDFDictionary>(parms)) {
        chain.front().Parms = ReadFilterParms(*single);
    } else if (const auto* list = As<TPDFArray>(parms)) {
        // Parameter entries beyond the number of filters are ignored, and filters past the end of
        // the array keep their defaults; an item that is not a dictionary, such as null, leaves
        // its filter on defaults too.
        const std::size_t count = std::min(chain.size(), list->Items().size());
        for (std::size_t i = 0; i < count; ++i) {
            if (const auto* item = As<TPDFDictionary>(ResolveItem(list->Items()[i]))) {
                chain[i].Parms = ReadFilterParms(*item);
            }
        }
    }
    return chain;
}

std::string DecodeStreamData(const TPDFStream& stream, TPDFDecodeContext* context) {
    return DecodeFilterChain(stream.Data(), ReadFilterChain(*stream.Dictionary()), context);
}

std::optional<std::string> DeflateStreamBytes(std::string_view bytes) {
    return DeflateBytes(bytes, TPDFCompressionLevel::Default);
}

} // namespace pdfcore
