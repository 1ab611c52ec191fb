// The damaged-file scan on arbitrary bytes. Every object it reports must sit at a digit inside
// the file, and a trailer it finds must be a dictionary's text.

#include "raw_analyser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    pdfcore::TBPLRawAnalyser analyser;
    analyser.Analyse(source);
    for (std::int32_t i = 0; i < analyser.ObjectCount(); ++i) {
        const std::int64_t at = analyser.Location(i);
        if (at < 0 || static_cast<std::size_t>(at) >= size ||
            !IsDigit(source[static_cast<std::size_t>(at)])) {
            __builtin_trap();
        }
    }
    const std::string& trailer = analyser.TrailerText();
    if (!trailer.empty() && trailer.rfind("<<", 0) != 0) {
        __builtin_trap();
    }
    return 0;
}
