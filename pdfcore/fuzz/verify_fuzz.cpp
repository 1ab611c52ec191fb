// The read-back comparison on arbitrary bytes. An input holding the line "%%CANDIDATE" is two
// files, source before it and candidate after it, compared in both scopes. Any other input is
// compared with itself, which must answer Same unless a stream passes the decode bound.

#include "document.h"
#include "optimize/compare.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSeparator = "\n%%CANDIDATE\n";

pdfcore::TPDFCompareLimits FuzzLimits() {
    pdfcore::TPDFCompareLimits limits;
    limits.MaxDecodedBytes = 1 << 20;
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t separator = input.find(kSeparator);
    const std::string_view sourceBytes = input.substr(0, separator);
    const std::string_view candidateBytes =
        separator == std::string_view::npos ? input : input.substr(separator + kSeparator.size());

    pdfcore::TPDFDocument source;
    pdfcore::TPDFDocument candidate;
    if (source.LoadFromBytes(std::string(sourceBytes), u"") != pdfcore::TPDFDocument::kLoaded ||
        candidate.LoadFromBytes(std::string(candidateBytes), u"") !=
            pdfcore::TPDFDocument::kLoaded) {
        return 0;
    }
    for (const auto scope : {pdfcore::VerifyScope::Pages, pdfcore::VerifyScope::Everything}) {
        const pdfcore::VerifyResult result =
            pdfcore::CompareDocuments(source, candidate, scope, FuzzLimits());
        if (separator == std::string_view::npos && !result.Same &&
            result.Difference.find("too large to compare") == std::string::npos) {
            __builtin_trap(); // a document differs from itself
        }
    }
    return 0;
}
