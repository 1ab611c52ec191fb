/*
 * Re-encodes the content streams of every page with Flate. CompressContentStreams moves the page
 * tree's selection one page at a time with GoToPage. CompressSelectedPage then hands each stream
 * in that page's content list to CompressContentStream, which skips streams already stored as
 * plain Flate and any stream whose decode context reports a result that is not faithful.
 */
#include "write/content_compression.h"

#include "document.h"
#include "objects.h"
#include "page_tree.h"
#include "write/filter_output.h"

#include <string>

namespace pdfcore {

bool IsPlainFlateStream(const TPDFStream& stream) {
    const TPDFObject* filter = stream.Dictionary()->GetValue("Filter", false);
    if (filter == nullptr) {
        return false;
    }
    const std::string text = filter->PDFText();
    return text == "/FlateDecode" || text == "[ /FlateDecode ]";
}

bool CompressContentStream(TPDFStream& stream) {
    if (IsPlainFlateStream(stream)) {
        return false;
    }
    TPDFDecodeContext context;
    const std::string decoded = stream.Decode(&context);
    // Here, being cut at the limit, damaged data or a passed-over filter all keep the stream as it
    // is; CompressSelectedPage ignores the returned flag.
    if (!context.Faithful()) {
        return false;
    }
    stream.SetContent(decoded, true);
    return true;
}

void CompressSelectedPage(TPDFPageTree& pages) {
    for (TPDFStream* stream : pages.ContentList()) {
        CompressContentStream(*stream);
    }
}

bool CompressContentStreams(TPDFDocument& document) {
    TPDFPageTree& pages = document.PageTree();
    const std::int32_t count = pages.PageCount();
    for (std::int32_t n = 1; n <= count; ++n) {
        pages.GoToPage(n);
        CompressSelectedPage(pages);
    }
    return true;
}

} // namespace pdfcore
