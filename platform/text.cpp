/*
 * Converts text between UTF-16, UTF-8 and the Windows-1252 single-byte code page, and renders raw
 * file-name bytes for display. Both code page directions share kHighControls: bytes 0x00..0x7F and
 * 0xA0..0xFF equal their code points, and only 0x80..0x9F go through the table. The UTF-8 and
 * UTF-16 converters replace each invalid unit or sequence with U+FFFD and carry on, so they never
 * fail. DisplayText uses its own stricter check, PrintableUtf8Length, and escapes byte by byte
 * whatever that check refuses.
 */
#include "platform/text.h"

#include <array>

namespace platform {
namespace {

// Code points of bytes 0x80..0x9F in Windows-1252; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Maps one UTF-16 unit to a byte: units below 0x80 and in 0xA0..0xFF are their own byte, and a
// unit found at index i of the table becomes 0x80 + i. Anything else, including the C1 range
// itself, becomes '?'.
char ToCodePageByte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c && c != 0) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

// Length of the well-formed UTF-8 sequence of a printable character at the start of
// `text`, 0 when there is none: no overlong forms, no surrogates, nothing past U+10FFFF, and
// no C0 or C1 control character or DEL.
std::size_t PrintableUtf8Length(std::string_view text) {
    // Reads bytes unsigned so that comparisons and shifts treat 0x80..0xFF as positive; byte(0)
    // needs non-empty text, which DisplayText's loop ensures.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    // The lead byte gives the length and its payload bits: 110xxxxx for two bytes, 1110xxxx for
    // three and 11110xxx for four; a continuation byte, or 0xF8..0xFF, as lead gives 0.
    if ((lead >> 5) == 0x6) {
        length = 2;
        code = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead >> 4) == 0xE) {
        length = 3;
        code = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead >> 3) == 0x1E) {
        length = 4;
        code = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text gives 0.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(k) & 0x3F);
    }
    // Worked cases: C2 85 builds (0x02 << 6) | 0x05 = 0x85, a C1 control; C0 AF builds 0x2F, below
    // the two-byte minimum of 0x80, so it is overlong; both give 0.
    const bool control = code >= 0x80 && code <= 0x9F;
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < lowest || surrogate || control || code > 0x10FFFF ? 0 : length;
}

} // namespace

// Copies each printable UTF-8 character whole; otherwise it escapes exactly one byte and retries
// from the next, so a cut sequence like E2 82 becomes two escapes and no raw control byte or line
// break reaches the output.
std::string DisplayText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (const std::size_t length = PrintableUtf8Length(bytes); length > 0) {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes.front());
        switch (b) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\x";
            // High nibble, then low nibble, in uppercase: byte 0xE9 gives \xE9.
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
        bytes.remove_prefix(1);
    }
    return out;
}

// Each UTF-16 unit is taken on its own and gives one byte, so the output length always equals the
// input length.
std::string Utf16ToCodePage(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        out += ToCodePageByte(c);
    }
    return out;
}

// Every byte gives exactly one UTF-16 unit, and nothing fails.
std::u16string CodePageToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u <= 0x9F) {
            const char16_t mapped = kHighControls[u - 0x80];
            // Unassigned bytes map to the C1 control of the same value, as the system does.
            out += mapped != 0 ? mapped : static_cast<char16_t>(u);
        } else {
            out += static_cast<char16_t>(u);
        }
    }
    return out;
}

// Decodes one sequence per step into a code point and emits one or two UTF-16 units. On any fault
// it emits U+FFFD and advances a single byte, so the bytes that follow are read again as possible
// leads.
std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        // A continuation byte, or 0xF8..0xFF, as lead keeps this U+FFFD and length 1.
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead >> 5) == 0x6) {
            length = 2;
        } else if ((lead >> 4) == 0xE) {
            length = 3;
        } else if ((lead >> 3) == 0x1E) {
            length = 4;
        }
        if (length > 1) {
            if (i + length > text.size()) {
                code = 0xFFFD;
                length = 1;
            } else {
                // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for
                // three, 0x07 for four.
                code = lead & (0x7F >> length);
                bool valid = true;
                for (std::size_t k = 1; k < length; ++k) {
                    const auto next = static_cast<unsigned char>(text[i + k]);
                    if ((next & 0xC0) != 0x80) {
                        valid = false;
                        break;
                    }
                    code = (code << 6) | (next & 0x3F);
                }
                if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                    code = 0xFFFD;
                    length = 1;
                }
            }
        }
        // Above U+FFFF a surrogate pair is written: U+1F600 leaves 0xF600, giving 0xD800 + 0x3D =
        // D83D and 0xDC00 + 0x200 = DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

// Joins a high surrogate with a following low one, and an unpaired surrogate becomes U+FFFD. Each
// code point is then written in the UTF-8 length its range calls for.
std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the ++i below consumes the
            // low unit.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

} // namespace platform
