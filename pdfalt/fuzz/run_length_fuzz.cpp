// Feeds arbitrary bytes to the TkvRLEFilter decoder (directly and through the dispatch routine that
// trims line ends), then checks that every input encodes and decodes back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "filters/run_length.h"
#include "pdfalt/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A low output limit keeps decompression bombs from passing for memory faults.
    pdfalt::SetMaxDecodedSize(std::size_t{16} << 20);
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        pdfalt::TkvRLEFilter().DecodeString(input);
    } catch (const pdfalt::EkvPDFError&) {
        // A typed error is a correct answer to bad bytes.
    }
    try {
        pdfalt::DecodeOneString(pdfalt::TkvDecodeFilter::ftRunLengthDecode, input);
    } catch (const pdfalt::EkvPDFError&) {
    }
    if (pdfalt::TkvRLEFilter().DecodeString(pdfalt::TkvRLEFilter().EncodeString(input)) != input) {
        std::abort();
    }
    return 0;
}
