#pragma once

#include "pdfcore/optimize.h"

#include <string>

namespace pdfcore {

class TPDFDocument;

// The compact file of a loaded, unencrypted document (see optimize.h). Fills the counts of
// `result`. Errors (no memory) are exceptions; the caller turns them into a status.
std::string WriteCompactDocument(TPDFDocument& document, const TOptimizeOptions& options,
                                 TOptimizeResult& result);

} // namespace pdfcore
