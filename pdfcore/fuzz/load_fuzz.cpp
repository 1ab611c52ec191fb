// LoadFromBytes on arbitrary bytes with an empty password, then every object is loaded,
// written and (for streams) decoded, and every page is selected.

#include "document.h"

#include "write/filter_output.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pdfcore::TPDFDocument document;
    const int result =
        document.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size), u"");
    if (result != pdfcore::TPDFDocument::kLoaded) {
        if (!document.Objects().empty()) {
            __builtin_trap(); // a failed load must leave the document reset
        }
        return 0;
    }
    for (std::size_t i = 0; i < document.Objects().size(); ++i) {
        pdfcore::TPDFObject* object = document.GetObject(*document.Objects()[i]);
        (void)object->PDFText();
        if (auto* stream = pdfcore::As<pdfcore::TPDFStream>(object)) {
            pdfcore::TPDFDecodeContext context;
            context.MaxOutput = 1 << 20;
            (void)stream->Decode(&context);
        }
    }
    pdfcore::TPDFPageTree& tree = document.PageTree();
    const std::int32_t pages = tree.PageCount();
    for (std::int32_t n = 1; n <= pages; ++n) {
        tree.GoToPage(n);
    }
    return 0;
}
