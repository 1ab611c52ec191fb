// ParseObjectCounted on raw text, then the value is written and parsed again.

#include "parser.h"
#include "structure.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pdfcore::TPDFStructure store;
    std::size_t consumed = 0;
    pdfcore::TPDFObject* value = pdfcore::ParseObjectCounted(store, text, consumed);
    // The parser must always return an object and never count more bytes than it was given.
    if (value == nullptr || consumed > size) {
        __builtin_trap();
    }
    const std::string written = value->PDFText();
    pdfcore::TPDFStructure again;
    std::size_t consumedAgain = 0;
    // Re-parsed into a separate store, so only the written text is exercised.
    pdfcore::ParseObjectCounted(again, written, consumedAgain);
    // Renumbering runs before the value is released.
    value->ShiftObjectNumbers(1);
    value->Release();
    return 0;
}
