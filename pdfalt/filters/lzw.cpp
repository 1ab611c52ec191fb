#include "filters/lzw.h"

#include <algorithm>

#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

constexpr std::int32_t kClearCode = 256;
constexpr std::int32_t kEndCode = 257;
// 256 single bytes plus the clear and end-of-data codes.
constexpr std::size_t kInitialEntries = 258;
// Entries that the table may hold before it starts afresh, as after a clear code.
constexpr std::size_t kFullTable = 4095;

// Reads codes of a given width, most significant bit first.
class CodeReader {
public:
    explicit CodeReader(std::string_view data) : m_data(data) {}

    // False when fewer than `width` bits remain.
    bool Next(unsigned width, std::int32_t& code) {
        while (m_bitCount < width) {
            if (m_position >= m_data.size()) {
                return false;
            }
            m_bits = m_bits << 8 | static_cast<unsigned char>(m_data[m_position++]);
            m_bitCount += 8;
        }
        m_bitCount -= width;
        code = static_cast<std::int32_t>((m_bits >> m_bitCount) & ((1U << width) - 1));
        return true;
    }

private:
    std::string_view m_data;
    std::size_t m_position = 0;
    std::uint32_t m_bits = 0;
    unsigned m_bitCount = 0;
};

} // namespace

void TkvLZWFilter::ResetTable() {
    m_table.resize(kInitialEntries);
    for (std::size_t i = 0; i < 256; ++i) {
        const auto byte = static_cast<std::uint8_t>(i);
        m_table[i] = TableEntry{-1, 1, byte, byte};
    }
    m_table[kClearCode] = TableEntry{};
    m_table[kEndCode] = TableEntry{};
}

void TkvLZWFilter::AddEntry(std::int32_t prefix, std::uint8_t last) {
    const TableEntry& base = m_table[static_cast<std::size_t>(prefix)];
    m_table.push_back(
        TableEntry{prefix, static_cast<std::uint16_t>(base.Length + 1), last, base.First});
}

void TkvLZWFilter::AppendEntry(std::int32_t code, std::string& out) const {
    const std::size_t length = m_table[static_cast<std::size_t>(code)].Length;
    CheckDecodedSize(out.size() + length);
    out.resize(out.size() + length);
    std::size_t at = out.size();
    while (code >= 0) {
        const TableEntry& entry = m_table[static_cast<std::size_t>(code)];
        out[--at] = static_cast<char>(entry.Last);
        code = entry.Prefix;
    }
}

std::string TkvLZWFilter::DecodeString(std::string_view data) {
    ResetTable();
    CodeReader reader(data);
    std::string out;
    unsigned width = 9;
    std::int32_t previous = -1;
    std::int32_t code = 0;
    while (reader.Next(width, code)) {
        if (code == kEndCode) {
            break;
        }
        if (code == kClearCode) {
            ResetTable();
            width = 9;
            previous = -1;
            continue;
        }
        const auto size = static_cast<std::int32_t>(m_table.size());
        if (code < size) {
            AppendEntry(code, out);
            if (previous >= 0) {
                AddEntry(previous, m_table[static_cast<std::size_t>(code)].First);
            }
        } else if (code == size && previous >= 0) {
            // The code being defined right now: the previous entry plus its own first byte.
            AddEntry(previous, m_table[static_cast<std::size_t>(previous)].First);
            AppendEntry(code, out);
        } else {
            throw ELZWDecodeError(FormatMessage("Invalid LZW code (%d)", static_cast<int>(code)));
        }
        previous = code;
        // Early change: the width grows one entry before the next code needs it.
        const std::size_t entries = m_table.size();
        if (entries == 511 || entries == 1023 || entries == 2047) {
            width = std::min(width + 1, 12U);
        } else if (entries >= kFullTable) {
            ResetTable();
            width = 9;
            previous = -1;
        }
    }
    return out;
}

std::unique_ptr<TkvMemoryStream> TkvLZWFilter::DecodeStream(std::istream& source) {
    return MakeMemoryStream(DecodeString(ReadWholeStream(source)));
}

} // namespace pdfalt
