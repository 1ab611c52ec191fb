/*
 * Encodes bytes as upper-case hexadecimal pairs closed by '>', and decodes such text back to
 * bytes, accepting either letter case and skipping whitespace. The stream methods read the whole
 * source, run the matching string method on it and wrap the result in a memory stream.
 */
#include "filters/ascii_hex.h"

#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

// Indexed by a four-bit value, high nibble first, so byte 0x3C gives "3C".
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Value of an upper-cased hexadecimal digit, or -1.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Upper-cases only ASCII letters, which lets DigitValue accept 'a' to 'f'.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string TkvAsciiHexFilter::EncodeString(std::string_view data) {
    std::string out;
    out.reserve(data.size() * 2 + 1);
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(kHexDigits[byte >> 4]);
        out.push_back(kHexDigits[byte & 0x0F]);
    }
    out.push_back('>');
    return out;
}

std::unique_ptr<TkvMemoryStream> TkvAsciiHexFilter::EncodeStream(std::istream& source) {
    return MakeMemoryStream(EncodeString(ReadWholeStream(source)));
}

std::string TkvAsciiHexFilter::DecodeString(std::string_view data) {
    // The last byte must be '>', even though decoding stops at the first '>'.
    if (data.empty() || data.back() != '>') {
        throw EAsciiHexDecodeError("EndOfData marker is wrong");
    }
    std::string out;
    out.reserve(data.size() / 2);
    // -1 means no high digit is waiting for its partner.
    int held = -1;
    for (const char raw : data) {
        const char c = Upper(raw);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        }
        // An odd final digit is padded with a zero low digit ("A>" gives 0xA0), and anything after
        // this '>' is ignored.
        if (c == '>') {
            if (held >= 0) {
                out.push_back(static_cast<char>(held << 4));
            }
            break;
        }
        const int value = DigitValue(c);
        if (value < 0) {
            throw EAsciiHexDecodeError("Illeagal character within stream");
        }
        if (held < 0) {
            held = value;
        } else {
            out.push_back(static_cast<char>(held << 4 | value));
            held = -1;
        }
    }
    return out;
}

std::unique_ptr<TkvMemoryStream> TkvAsciiHexFilter::DecodeStream(std::istream& source) {
    return MakeMemoryStream(DecodeString(ReadWholeStream(source)));
}

} // namespace pdfalt
