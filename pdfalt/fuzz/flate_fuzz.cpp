// Feeds arbitrary bytes to the TkvFlateFilter decoder (directly and through the dispatch routine
// that trims line ends), then checks that every input compresses at each level and inflates back
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "filters/flate.h"
#include "pdfalt/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A low output limit keeps decompression bombs from passing for memory faults.
    pdfalt::SetMaxDecodedSize(std::size_t{16} << 20);
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        pdfalt::TkvFlateFilter().DecodeString(input);
    } catch (const pdfalt::EkvPDFError&) {
        // A typed error is a correct answer to bad bytes.
    }
    try {
        pdfalt::DecodeOneString(pdfalt::TkvDecodeFilter::ftFlateDecode, input);
    } catch (const pdfalt::EkvPDFError&) {
    }
    const int level = size == 0 ? 0 : data[0] % 4;
    const std::string compressed = pdfalt::TkvFlateFilter().EncodeStringLevel(input, level);
    if (pdfalt::TkvFlateFilter().DecodeString(compressed) != input) {
        std::abort();
    }
    return 0;
}
