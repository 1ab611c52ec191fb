/*
 * Converts bytes to lower-case hexadecimal text and back, two digits per byte, high half first.
 */
#include "testsupport/hex.h"

namespace testsupport {
namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    // Any other character counts as 0, so "zz" decodes to a zero byte.
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
}

} // namespace

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        // c >> 4 picks the high half: byte 0xA7 gives "a" then "7".
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    return Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string Unhex(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() / 2);
    // Stopping at i + 1 < size drops an odd last digit: "abc" gives the single byte 0xab.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out += static_cast<char>(DigitValue(digits[i]) * 16 + DigitValue(digits[i + 1]));
    }
    return out;
}

} // namespace testsupport
