#pragma once

// The read-back comparison of two loaded documents (verify.h has the rules).

#include "pdfcore/verify.h"
#include "write/filter_output.h"

#include <cstddef>

namespace pdfcore {

class TPDFDocument;

struct TPDFCompareLimits {
    // Bound on each decoder's output and on a page's joined content. A stream that passes it
    // can not be compared and counts as a difference (unless both are stored alike).
    std::size_t MaxDecodedBytes = kDefaultMaxDecodedBytes;
    // Pairs of indirect objects compared, per indirect object of the two documents. A faithful
    // rewrite pairs each object once (merged duplicates pair each source object with the one
    // kept), so twice the total leaves room; a comparison that needs more is ended as a
    // difference rather than let grow towards the product of the two object counts.
    std::size_t PairsPerObject = 2;
    std::size_t PairSlack = 4096;
};

// Compares `candidate` with `source`. Both documents may gain objects while being read (blank
// pages for /Kids items that lead nowhere, as the page tree makes them); nothing else changes.
// Never throws for malformed documents; std::bad_alloc may pass.
VerifyResult CompareDocuments(TPDFDocument& source, TPDFDocument& candidate, VerifyScope scope,
                              const TPDFCompareLimits& limits = {},
                              VerifyContent content = VerifyContent::Bytes);

} // namespace pdfcore
