#pragma once

// Reading values for the read-back comparison.

#include "objects.h"

namespace pdfcore {

// The object a reference leads to (nullptr when it leads nowhere); any other value itself.
inline TPDFObject* Resolved(TPDFObject* value) {
    if (const auto* reference = As<TPDFIndRef>(value)) {
        return reference->Resolve();
    }
    return value;
}

// The value a slot holds, references followed; nullptr for null, a missing key and a
// reference that leads nowhere, which all mean the same in PDF.
inline TPDFObject* ValueOf(TPDFObject* value) {
    value = Resolved(value);
    return As<TPDFNull>(value) != nullptr ? nullptr : value;
}

} // namespace pdfcore
