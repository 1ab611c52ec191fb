#pragma once

// The pages of a document as the read-back comparison sees them: a flat list in page order
// with the inheritable entries pushed down, and each page's content as one byte string.

#include "objects.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pdfcore {

class TPDFDocument;

// One page with the values it has or inherits from its /Pages ancestors (nullptr when neither
// it nor an ancestor has the key; values may be references).
struct TPDFPageEntry {
    TPDFDictionary* Page = nullptr;
    TPDFObject* Resources = nullptr;
    TPDFObject* MediaBox = nullptr;
    TPDFObject* CropBox = nullptr;
    TPDFObject* Rotate = nullptr;
};

// The pages under the catalog's /Pages, depth first in /Kids order, read the way this
// library's page tree reads them: a /Kids item that is not a reference is passed over, one
// that leads to no dictionary is a blank US Letter page (made in the document's store, as the
// page tree makes it), a node is /Type /Pages or has /Kids without a /Type, a leaf is
// /Type /Page, other nodes are passed over, and a /Pages node met again is not entered twice.
// A page listed twice counts twice. Linear in the size of the tree; uses no recursion.
std::vector<TPDFPageEntry> CollectPages(TPDFDocument& document);

struct TPDFPageContent {
    std::string Bytes;
    bool LimitReached = false; // a stream decoded beyond `maxOutput`: Bytes are cut short
};

// The streams of the page's /Contents (one stream or an array of them), in order; items that
// are not streams are left out.
std::vector<const TPDFStream*> ContentStreams(const TPDFDictionary& page);

// The streams decoded and joined with a line feed between them. Streams that decode to
// nothing (such as the empty marked stream content compression appends) add nothing.
TPDFPageContent JoinedContent(const std::vector<const TPDFStream*>& streams, std::size_t maxOutput);

} // namespace pdfcore
