// Feeds arbitrary bytes to the LZW decoder, directly and through the dispatch routine that
// trims line ends. There is no LZW encoder to check a round trip with.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "filters/lzw.h"
#include "pdfalt/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A low output limit keeps decompression bombs from passing for memory faults.
    pdfalt::SetMaxDecodedSize(std::size_t{16} << 20);
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        pdfalt::TkvLZWFilter().DecodeString(input);
    } catch (const pdfalt::EkvPDFError&) {
        // A typed error is a correct answer to bad bytes.
    }
    try {
        pdfalt::DecodeOneString(pdfalt::TkvDecodeFilter::ftLZWDecode, input);
    } catch (const pdfalt::EkvPDFError&) {
    }
    return 0;
}
