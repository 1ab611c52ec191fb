/*
 * Decodes the ASCII85 and ASCIIHex filters into a TPDFOutputBuffer, which bounds the output and
 * reports the limit through the decode context. DecodeASCII85 builds base-85 digits into a 64-bit
 * value and writes each finished group through PutGroup. DecodeASCIIHex looks each byte up in a
 * table built at compile time, which tells hex digits, other letters and skipped bytes apart, and
 * pairs the digits.
 */
#include "write/filter_ascii.h"

#include <array>
#include <cstdint>

namespace pdfcore {

namespace {

// These two markers sit in kHexValue beside the digit values 0 to 15: skip the byte, or count it
// as a digit that spoils its pair.
constexpr std::uint8_t kNotAlphanumeric = 0xFF;
constexpr std::uint8_t kNotHexDigit = 0xFE;

// Hexadecimal value of each byte; letters G..Z count as digits of no value (kNotHexDigit).
constexpr std::array<std::uint8_t, 256> MakeHexTable() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t value = kNotAlphanumeric;
        if (c >= '0' && c <= '9') {
            value = static_cast<std::uint8_t>(c - '0');
        } else if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
            // Setting bit 0x20 folds an uppercase letter to lowercase, so 'C' (0x43) becomes 'c'
            // and gives 12.
            value = static_cast<std::uint8_t>((c | 0x20) - 'a' + 10);
        } else if ((c >= 'G' && c <= 'Z') || (c >= 'g' && c <= 'z')) {
            value = kNotHexDigit;
        }
        table[static_cast<std::size_t>(c)] = value;
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> kHexValue = MakeHexTable();

// Five digits can reach 85^5 - 1 = 4437053124, which is above 2^32 - 1, hence the 64-bit
// accumulator and this bound.
constexpr std::uint64_t kMaxGroupValue = 0xFFFFFFFFu;

// Appends the first `count` bytes of a group's value; false at the output limit.
bool PutGroup(std::uint64_t value, std::size_t count, TPDFOutputBuffer& out) {
    if (value > kMaxGroupValue) {
        value = 0;
    }
    // The bytes are big-endian, so the leading digits end up in the first bytes, and a short final
    // group keeps its leading bytes.
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    return out.Append(bytes, count);
}

} // namespace

std::string DecodeASCII85(std::string_view data, TPDFDecodeContext* context) {
    // Every five digits give four bytes; the extra 4 covers a final partial group.
    TPDFOutputBuffer out(context, data.size() / 5 * 4 + 4);
    std::uint64_t value = 0;
    std::size_t digits = 0;
    bool room = true;
    auto addDigit = [&](unsigned char c) {
        value = value * 85 + (c - '!');
        if (++digits == 5) {
            room = PutGroup(value, 4, out);
            value = 0;
            digits = 0;
        }
    };
    // room turns false once the buffer refuses a group, which ends decoding.
    for (std::size_t i = 0; i < data.size() && room; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '~') {
            break;
        }
        if (c == 'z') {
            // Five "!" digits, even inside a group, where "z" is not allowed.
            for (int k = 0; k < 5 && room; ++k) {
                addDigit('!');
            }
        } else if (c >= '!' && c <= 'u') {
            addDigit(c);
        }
    }
    // Padding with 'u' (digit 84) rounds the group up, so keeping its first digits - 1 bytes gives
    // back the encoded bytes; three digits give two bytes.
    if (room && digits >= 2) {
        const std::size_t kept = digits - 1;
        while (digits < 5) {
            value = value * 85 + ('u' - '!');
            ++digits;
        }
        // With the padding a group can only reach 2^32 - 1 when its digits are invalid.
        PutGroup(value >= kMaxGroupValue ? 0 : value, kept, out);
    }
    return out.Take();
}

std::string DecodeASCIIHex(std::string_view data, TPDFDecodeContext* context) {
    TPDFOutputBuffer out(context, data.size() / 2 + 1);
    int high = -1;
    for (const char byte : data) {
        if (byte == '>') {
            break;
        }
        const std::uint8_t digit = kHexValue[static_cast<unsigned char>(byte)];
        if (digit == kNotAlphanumeric) {
            continue;
        }
        if (high < 0) {
            high = digit;
            continue;
        }
        // A pair holding a letter past F still yields a byte (zero) and is not skipped, so the
        // byte count follows the pair count.
        const bool valid = high != kNotHexDigit && digit != kNotHexDigit;
        const char value = valid ? static_cast<char>(high * 16 + digit) : '\0';
        high = -1;
        if (!out.Append(&value, 1)) {
            break;
        }
    }
    // A dangling digit becomes the high nibble: a final "A" gives 0xA0.
    if (high >= 0) {
        const char value = high != kNotHexDigit ? static_cast<char>(high * 16) : '\0';
        out.Append(&value, 1);
    }
    return out.Take();
}

} // namespace pdfcore
