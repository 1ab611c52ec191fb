// ParseIndirectObject and FindStreamData on the text of one indirect object. The first byte
// picks the record's number; /Length references resolve to a number or to the object itself.

#include "parser.h"
#include "structure.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    pdfcore::TPDFStructure store;
    pdfcore::TPDFIndObj record;
    record.ObjectNumber = data[0] % 8;
    pdfcore::TPDFNumeric* length = store.NewNumeric(data[0]);
    store.Resolver = [&](std::int32_t number, std::int32_t) -> pdfcore::TPDFObject* {
        return number == record.ObjectNumber ? record.Object : length;
    };
    pdfcore::ParseIndirectObject(store, record, text);
    if (record.Object == nullptr || !record.Loaded) {
        __builtin_trap();
    }
    std::size_t start = 0;
    std::size_t count = 0;
    if (pdfcore::FindStreamData(text, store, start, count) &&
        (start > text.size() || count > text.size() - start)) {
        __builtin_trap();
    }
    (void)record.Object->PDFText();
    return 0;
}
