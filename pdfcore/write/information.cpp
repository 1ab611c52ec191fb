#include "write/information.h"

#include <array>
#include <optional>

namespace pdfcore {
namespace {

// PDFDocEncoding (ISO 32000-1, Annex D): the Unicode value of every code; 0 marks codes that
// have no character (most controls, 0x7F, 0x9F and 0xAD).
constexpr std::array<char16_t, 256> MakePDFDocEncoding() {
    std::array<char16_t, 256> table{};
    table[0x09] = 0x09;
    table[0x0A] = 0x0A;
    table[0x0D] = 0x0D;
    constexpr char16_t k18[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (int i = 0; i < 8; ++i) {
        table[0x18 + i] = k18[i];
    }
    for (int c = 0x20; c < 0x7F; ++c) {
        table[c] = static_cast<char16_t>(c);
    }
    constexpr char16_t k80[] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};
    for (int i = 0; i < 33; ++i) {
        table[0x80 + i] = k80[i];
    }
    for (int c = 0xA1; c <= 0xFF; ++c) {
        table[c] = c == 0xAD ? 0 : static_cast<char16_t>(c);
    }
    return table;
}

constexpr std::array<char16_t, 256> kPDFDocEncoding = MakePDFDocEncoding();

std::optional<char> PDFDocCode(char16_t c) {
    if (c == 0) {
        return std::nullopt;
    }
    // Most characters sit at their own low byte; the others need a search.
    if (kPDFDocEncoding[c & 0xFF] == c) {
        return static_cast<char>(c & 0xFF);
    }
    for (std::size_t code = 0; code < kPDFDocEncoding.size(); ++code) {
        if (kPDFDocEncoding[code] == c) {
            return static_cast<char>(code);
        }
    }
    return std::nullopt;
}

} // namespace

std::string PDFTextString(std::u16string_view text) {
    std::string single;
    single.reserve(text.size());
    for (const char16_t c : text) {
        const std::optional<char> code = PDFDocCode(c);
        if (!code) {
            std::string wide = "\xFE\xFF";
            wide.reserve(2 + 2 * text.size());
            for (const char16_t unit : text) {
                wide += static_cast<char>(unit >> 8);
                wide += static_cast<char>(unit & 0xFF);
            }
            return wide;
        }
        single += *code;
    }
    return single;
}

} // namespace pdfcore
