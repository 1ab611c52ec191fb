// Loads a whole document from bytes: structure, object streams, the reference walk, page tree,
// named destinations, form, outlines; an encrypted file is tried with the empty password.
#include <cstdint>
#include <string>

#include "filters/filter.h"
#include "pdfalt/document.h"
#include "pdfalt/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small inputs cannot legitimately expand to more than this; a lower limit keeps
    // decompression bombs from slowing the search.
    pdfalt::SetMaxDecodedSize(std::size_t{16} << 20);
    pdfalt::TkvPDFDocument document;
    try {
        document.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const pdfalt::EkvPDFError&) {
        // A typed error is a correct answer to bad bytes.
    }
    return 0;
}
