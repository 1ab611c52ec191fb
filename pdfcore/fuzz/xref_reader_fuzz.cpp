// The cross-reference reader on a whole file: startxref, then the chain of classic tables and
// streams it leads to. Every entry must carry a known type, and a read window must stay inside
// the file.

#include "xref_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    pdfcore::TPDFXRefReader reader(
        source,
        [](std::int64_t, std::int64_t, char type, std::int64_t) {
            if (type != pdfcore::kEntryInUse && type != pdfcore::kEntryFree &&
                type != pdfcore::kEntryCompressed && type != pdfcore::kEntryUnknown) {
                __builtin_trap();
            }
        },
        [](const std::string&) {}, [](std::int64_t) {});
    const std::int64_t start = reader.FindStartXRef();
    const std::string_view window = reader.ReadWindow(64, start);
    if (window.size() > 64 ||
        (!window.empty() && (window.data() < source.data() ||
                             window.data() + window.size() > source.data() + source.size()))) {
        __builtin_trap();
    }
    reader.ReadSection(start);
    return 0;
}
