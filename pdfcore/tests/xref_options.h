#pragma once

#include "testsupport/pdf_builder.h"

namespace pdfcore {

// Cross-reference options with only some fields set (designated initializers would leave the
// rest without an initializer, which the build treats as an error).
template <class F> testsupport::XrefOptions Xref(F set) {
    testsupport::XrefOptions options;
    set(options);
    return options;
}

} // namespace pdfcore
