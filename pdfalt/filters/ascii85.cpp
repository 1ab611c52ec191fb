#include "filters/ascii85.h"

#include <array>
#include <cstdint>

#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

constexpr std::array<std::uint64_t, 5> kPowers = {85ULL * 85 * 85 * 85, 85ULL * 85 * 85, 85ULL * 85,
                                                  85ULL, 1ULL};

void AppendBigEndian(std::string& out, std::uint32_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<char>(value >> (24 - 8 * i)));
    }
}

} // namespace

std::string TkvAscii85Filter::EncodeString(std::string_view data) {
    std::string out;
    out.reserve(data.size() / 4 * 5 + 7);
    std::size_t i = 0;
    for (; i + 4 <= data.size(); i += 4) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            value = value << 8 | static_cast<unsigned char>(data[i + k]);
        }
        if (value == 0) {
            out.push_back('z');
            continue;
        }
        for (const std::uint64_t power : kPowers) {
            out.push_back(static_cast<char>('!' + value / power % 85));
        }
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        // A final partial group is padded with zero bytes and never written as "z"; its
        // first rest + 1 characters are enough to recover the rest bytes.
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint32_t byte = k < rest ? static_cast<unsigned char>(data[i + k]) : 0;
            value = value << 8 | byte;
        }
        for (std::size_t k = 0; k <= rest; ++k) {
            out.push_back(static_cast<char>('!' + value / kPowers[k] % 85));
        }
    }
    out += "~>";
    return out;
}

std::unique_ptr<TkvMemoryStream> TkvAscii85Filter::EncodeStream(std::istream& source) {
    return MakeMemoryStream(EncodeString(ReadWholeStream(source)));
}

std::string TkvAscii85Filter::DecodeString(std::string_view data) {
    if (data.size() < 2 || data.substr(data.size() - 2) != "~>") {
        throw EAscii85DecodeError("EndOfData marker is wrong");
    }
    data.remove_suffix(2);
    std::string out;
    // "z" gives four bytes for one, the most any input byte can produce.
    CheckDecodedSize(data.size());
    out.reserve(data.size());
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (const char c : data) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            continue;
        }
        if (c == 'z') {
            if (digits != 0) {
                throw EAscii85DecodeError("\"z\" found at inappropriate position");
            }
            CheckDecodedSize(out.size() + 4);
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') {
            throw EAscii85DecodeError("Illeagal character within stream");
        }
        value += static_cast<std::uint64_t>(c - '!') * kPowers[digits];
        if (++digits == 5) {
            // Five digits can exceed 32 bits ("uuuuu"); the group keeps its low 32 bits.
            CheckDecodedSize(out.size() + 4);
            AppendBigEndian(out, static_cast<std::uint32_t>(value), 4);
            value = 0;
            digits = 0;
        }
    }
    if (digits == 1) {
        throw EAscii85DecodeError("Single Final Character");
    }
    if (digits > 1) {
        // The missing digits count as 0, which leaves the group's value short by less than
        // one unit of its last kept byte; a non-zero dropped part means one unit is missing.
        // The unit is added to the kept bytes as a number (with carry), so that for example
        // the bytes 01 00 survive the round trip.
        const auto group = static_cast<std::uint32_t>(value);
        const std::size_t kept = digits - 1;
        const unsigned droppedBits = static_cast<unsigned>(8 * (4 - kept));
        std::uint32_t keptValue = group >> droppedBits;
        if ((group & ((1U << droppedBits) - 1)) != 0) {
            ++keptValue;
        }
        CheckDecodedSize(out.size() + kept);
        AppendBigEndian(out, keptValue << droppedBits, kept);
    }
    return out;
}

std::unique_ptr<TkvMemoryStream> TkvAscii85Filter::DecodeStream(std::istream& source) {
    return MakeMemoryStream(DecodeString(ReadWholeStream(source)));
}

} // namespace pdfalt
