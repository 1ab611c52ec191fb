#pragma once

// Byte classes and the recursive-descent parser that turns the text of one value or of one
// indirect object into TPDFObject instances of a store.

#include "structure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pdfcore {

namespace bytes {
inline constexpr std::uint8_t kWhite = 1;     // NUL TAB LF FF CR SPACE
inline constexpr std::uint8_t kDelimiter = 2; // ( ) < > [ ] / % {   (not "}")
inline constexpr std::uint8_t kDigit = 4;     // 0-9
inline constexpr std::uint8_t kHexDigit = 8;  // 0-9 a-f A-F

constexpr std::array<std::uint8_t, 256> MakeClassTable() {
    std::array<std::uint8_t, 256> table{};
    for (const unsigned char c : {0, 9, 10, 12, 13, 32}) {
        table[c] |= kWhite;
    }
    for (const unsigned char c : {'(', ')', '<', '>', '[', ']', '/', '%', '{'}) {
        table[c] |= kDelimiter;
    }
    for (unsigned char c = '0'; c <= '9'; ++c) {
        table[c] |= kDigit | kHexDigit;
    }
    for (unsigned char c = 'a'; c <= 'f'; ++c) {
        table[c] |= kHexDigit;
        table[c - 'a' + 'A'] |= kHexDigit;
    }
    return table;
}
inline constexpr std::array<std::uint8_t, 256> kClass = MakeClassTable();
} // namespace bytes

inline bool IsWhite(char c) {
    return (bytes::kClass[static_cast<unsigned char>(c)] & bytes::kWhite) != 0;
}
inline bool IsDelimiter(char c) {
    return (bytes::kClass[static_cast<unsigned char>(c)] & bytes::kDelimiter) != 0;
}
inline bool IsDigit(char c) {
    return (bytes::kClass[static_cast<unsigned char>(c)] & bytes::kDigit) != 0;
}
inline bool IsHexDigit(char c) {
    return (bytes::kClass[static_cast<unsigned char>(c)] & bytes::kHexDigit) != 0;
}

// Parses one value at the start of `text` (after white space and comments) into `store`.
// Never returns nullptr and never throws: when no value can be parsed a new TPDFNull is
// returned and `consumed` is 0; otherwise `consumed` is the number of bytes up to the end of
// the value. Arrays and dictionaries nested deeper than kMaxNesting end at that depth.
TPDFObject* ParseObjectCounted(TPDFStructure& store, std::string_view text, std::size_t& consumed);

// Parses the text of one indirect object ("n g obj ... endobj") for `record`: marks it loaded
// (and decrypted when it lives in an object stream), checks that the header names the
// record's number and generation, parses the body and, when the body is a dictionary
// followed by stream data, makes a TPDFStream. A header that does not match gives a
// TPDFNull. The object becomes record.Object with the header's numbers. When `text` lies
// inside `backing`, stream data shares those bytes instead of copying them.
void ParseIndirectObject(TPDFStructure& store, TPDFIndObj& record, std::string_view text,
                         const std::shared_ptr<const std::string>& backing = nullptr);

// Locates the data of a stream object in `body` (the text after "obj"): `start` and `length`
// in bytes, 0-based. An indirect /Length is resolved through `owner`'s resolver. A /Length
// that is short is extended up to "endstream"; one that overshoots is accepted when
// "endstream" lies in the body's last 20 bytes (or within 11 bytes before where it points)
// and the data is then cut before "endstream" and its line end. False when no stream data can
// be delimited.
bool FindStreamData(std::string_view body, const TPDFStructure& owner, std::size_t& start,
                    std::size_t& length);

// `text` without control bytes and spaces (bytes up to 32) at either end.
std::string_view TrimBlanks(std::string_view text);

// The decimal check: an empty text, or digits with at most one "." and a "-" only in front
// (after trimming white space).
bool IsDecimalText(std::string_view text);
// The value of a decimal text (0 when the check fails). At most nine fractional digits count.
double DecimalTextValue(std::string_view text);

// Rounds to the nearest integer (ties to even), clamped to the 32-bit range; NaN gives 0.
std::int32_t RoundToInt32(double value);

} // namespace pdfcore
