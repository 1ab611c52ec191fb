#pragma once

// Test and benchmark code only: an LZW encoder for making /LZWDecode data.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace pdfcore {

// An LZW encoder written from the format's rules, independent of the decoder: codes packed
// most significant bit first; the code width follows the entries the decoder will have made
// (one behind the encoder); a clear code whenever the encoder's next code reaches `clearAt`.
class LzwEncoder {
public:
    LzwEncoder(bool earlyChange, std::uint32_t clearAt, bool leadingClear)
        : m_earlyChange(earlyChange), m_clearAt(clearAt), m_leadingClear(leadingClear) {}

    std::string Encode(std::string_view data) {
        m_out.clear();
        m_bits = 0;
        m_bitCount = 0;
        Reset();
        if (m_leadingClear) {
            Put(256);
        }
        m_decoderStores = false; // the decoder's first code stores nothing
        std::string w;
        for (const char c : data) {
            std::string wc = w + c;
            if (m_table.count(wc)) {
                w = std::move(wc);
                continue;
            }
            PutData(m_table.at(w));
            m_table.emplace(std::move(wc), m_next++);
            if (m_next == m_clearAt) {
                Put(256);
                Reset();
                m_decoderStores = true; // after a clear the first code fills slot 257
                m_decoderNext = 257;
            }
            w = std::string(1, c);
        }
        if (!w.empty()) {
            PutData(m_table.at(w));
        }
        Put(257);
        if (m_bitCount > 0) {
            m_out += static_cast<char>(m_bits << (8 - m_bitCount));
        }
        return m_out;
    }

private:
    void Reset() {
        m_table.clear();
        for (int i = 0; i < 256; ++i) {
            m_table.emplace(std::string(1, static_cast<char>(i)), i);
        }
        m_next = 258;
        m_width = 9;
        m_decoderNext = 258;
    }

    void Put(std::uint32_t code) {
        for (int b = m_width - 1; b >= 0; --b) {
            m_bits = (m_bits << 1) | ((code >> b) & 1);
            if (++m_bitCount == 8) {
                m_out += static_cast<char>(m_bits);
                m_bits = 0;
                m_bitCount = 0;
            }
        }
    }

    // A data code, then the entry the decoder makes on reading it, and the wider codes that
    // follow when that entry reaches the width boundary.
    void PutData(std::uint32_t code) {
        Put(code);
        if (m_decoderStores) {
            const std::uint32_t boundary = (1u << m_width) - (m_earlyChange ? 2 : 1);
            if (m_decoderNext == boundary && m_width < 12) {
                ++m_width;
            }
            ++m_decoderNext;
        }
        m_decoderStores = true;
    }

    bool m_earlyChange;
    std::uint32_t m_clearAt;
    bool m_leadingClear;
    std::unordered_map<std::string, std::uint32_t> m_table;
    std::uint32_t m_next = 258;
    int m_width = 9;
    std::uint32_t m_decoderNext = 258;
    bool m_decoderStores = false;
    std::string m_out;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
};

} // namespace pdfcore
