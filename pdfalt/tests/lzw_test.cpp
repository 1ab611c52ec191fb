/*
 * Tests the LZW decode filter against a reference encoder built here. CodeWriter packs
 * variable-width codes into bytes, most significant bit first. LzwEncode grows a string-to-code
 * table and picks each code's width the way the decoder's early-change table does. The tests check
 * the standard example byte for byte and streams that end without an end code. They also check
 * round trips through every width and both kinds of table reset, rejection of codes outside the
 * table, the output limit, and that the filter has no encoder.
 */
#include "filters/lzw.h"

#include <map>

#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

using testing::Bytes;
using testing::ExpectError;

// Packs codes most significant bit first.
class CodeWriter {
public:
    // Shifts the buffer left by width and ORs the code in, so the code must fit in width bits or
    // its high bits spill into earlier codes. Whole bytes are taken from the top of the pending
    // bits. Example: Put(256, 9) leaves 9 pending bits, writes 256 >> 1 = 0x80 and keeps 1 bit.
    void Put(std::uint32_t code, unsigned width) {
        m_bits = m_bits << width | code;
        m_count += width;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(static_cast<char>(m_bits >> m_count));
        }
    }
    // Pads a partial last byte with zero bits on the right. With 3 bits pending, for instance, it
    // shifts left by 5.
    std::string Finish() {
        if (m_count > 0) {
            m_out.push_back(static_cast<char>(m_bits << (8 - m_count)));
            m_count = 0;
        }
        return m_out;
    }

private:
    // Older bits are never masked off; only the low m_count bits are still pending, and the char
    // cast keeps just the 8 bits being written.
    std::uint64_t m_bits = 0;
    // Stays below 8 between calls because Put drains every whole byte.
    unsigned m_count = 0;
    std::string m_out;
};

// EmitClear writes a clear code after 3800 codes. SilentReset writes none and depends on both
// sides resetting when the table is full.
enum class FullTable { EmitClear, SilentReset };

// A reference LZW encoder with early change. The decoder reads code k after a clear with the
// width that its table (258 + k - 1 entries) calls for. With EmitClear the encoder writes a
// clear code before the decoder's table fills; with SilentReset it starts afresh exactly where
// the decoder's table reaches 4095 entries and resets by itself.
std::string LzwEncode(const std::string& data, FullTable mode) {
    CodeWriter writer;
    std::map<std::string, std::uint32_t> table;
    // Codes 256 and 257 are the clear and end codes, so the first new entry is 258.
    std::uint32_t nextCode = 258;
    // Drives the code width; it is zeroed on every reset.
    std::size_t codesSinceClear = 0;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i) {
            table[std::string(1, static_cast<char>(i))] = static_cast<std::uint32_t>(i);
        }
        nextCode = 258;
        codesSinceClear = 0;
    };
    auto width = [&] {
        // The first code after a clear adds no entry, hence the zero case and the minus one.
        // Thresholds one below 512, 1024 and 2048 give early change: after 254 codes the size is
        // 258 + 253 = 511, so the 255th code is 10 bits wide.
        const std::size_t size = 258 + (codesSinceClear == 0 ? 0 : codesSinceClear - 1);
        return size >= 2047 ? 12U : size >= 1023 ? 11U : size >= 511 ? 10U : 9U;
    };
    auto emit = [&](std::uint32_t code) {
        writer.Put(code, width());
        ++codesSinceClear;
    };
    reset();
    // The stream opens with a clear code at 9 bits, as in the standard example.
    writer.Put(256, 9);
    std::string current;
    for (const char c : data) {
        const std::string extended = current + c;
        if (table.count(extended) != 0) {
            current = extended;
            continue;
        }
        // current is never empty here, because every single byte is in the table and the first
        // byte always extends the empty string.
        emit(table[current]);
        // Fires once 3838 codes are out (258 + 3838 - 1 = 4095). The entry for extended is not
        // added, matching the decoder's own reset.
        if (mode == FullTable::SilentReset && 258 + codesSinceClear - 1 >= 4095) {
            reset();
        } else {
            table[extended] = nextCode++;
            // The clear is written at the current width before reset, so the codes after it go
            // back to 9 bits.
            if (mode == FullTable::EmitClear && codesSinceClear >= 3800) {
                writer.Put(256, width());
                reset();
            }
        }
        // Matching restarts at the byte that could not extend current.
        current = std::string(1, c);
    }
    // Empty input writes no data code, only the clear and end codes.
    if (!current.empty()) {
        emit(table[current]);
    }
    writer.Put(257, width());
    return writer.Finish();
}

// Decoding the bytes and re-encoding the text must both match, which checks the reference encoder
// against the standard too.
TEST(TkvLZWFilter, DecodesTheStandardExample) {
    // The example of ISO 32000-1, 7.4.4.2: codes 256 45 258 258 65 259 66 257.
    const std::string encoded = Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
    EXPECT_EQ(TkvLZWFilter().DecodeString(encoded), "-----A---B");
    EXPECT_EQ(LzwEncode("-----A---B", FullTable::EmitClear), encoded);
}

// Decoding stops at the end of input without error, and leftover bits shorter than a code are
// ignored.
TEST(TkvLZWFilter, EndsWithoutEndCode) {
    struct EndCase {
        const char* name;
        std::string encoded;
        std::string decoded;
    };
    const EndCase cases[] = {
        // 256 45 258 258 65 259 66, then a single bit: no whole code remains.
        {"truncated_before_end", Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x84}),
         "-----A---B"},
        {"empty", "", ""},
        {"clear_only", Bytes({0x80, 0x00}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TkvLZWFilter().DecodeString(c.encoded), c.decoded);
    }
}

TEST(TkvLZWFilter, RoundTripsThroughEveryWidthAndTableReset) {
    for (const FullTable mode : {FullTable::EmitClear, FullTable::SilentReset}) {
        // Alphabet sizes 3, 63 and 123 give different match lengths, so widths and resets fall at
        // different points.
        for (unsigned seed = 0; seed < 3; ++seed) {
            SCOPED_TRACE(std::to_string(seed) +
                         (mode == FullTable::EmitClear ? " clear" : " silent"));
            // 40000 bytes of a small alphabet fill the table more than once.
            const std::string data = testing::PseudoRandomBytes(40000, 3 + seed * 60, seed);
            EXPECT_EQ(TkvLZWFilter().DecodeString(LzwEncode(data, mode)), data);
        }
    }
}

// Each case packs its codes at 9 bits. In the last case, 65 and 66 define only 258, so the next
// code is 259 and 261 is past it.
TEST(TkvLZWFilter, RejectsCodesBeyondTheTable) {
    struct ErrorCase {
        const char* name;
        std::vector<std::uint32_t> codes;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"unknown_first_code", {256, 300}, "Invalid LZW code (300)"},
        // The next free code needs a previous entry to be defined from.
        {"next_code_without_previous", {256, 258}, "Invalid LZW code (258)"},
        {"beyond_next_code", {65, 66, 261}, "Invalid LZW code (261)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeWriter writer;
        for (const std::uint32_t code : c.codes) {
            writer.Put(code, 9);
        }
        const std::string encoded = writer.Finish();
        ExpectError<ELZWDecodeError>([&] { TkvLZWFilter().DecodeString(encoded); }, c.message);
    }
}

TEST(TkvLZWFilter, LongRunsObeyTheOutputLimit) {
    // One long run compresses to under 2000 bytes, so only the decoded size can trip the limit.
    const std::string encoded = LzwEncode(std::string(200000, 'A'), FullTable::EmitClear);
    ASSERT_LT(encoded.size(), 2000U);
    const testing::DecodeLimit limit(100000);
    ExpectError<EDecodeMemoryLimitError>([&] { TkvLZWFilter().DecodeString(encoded); },
                                         "Decoded stream data exceeds the limit of 100000 bytes");
}

// Every encode entry point yields a null stream or an empty string instead of encoded data.
TEST(TkvLZWFilter, HasNoEncoder) {
    TkvLZWFilter filter;
    std::istringstream source("abc");
    EXPECT_EQ(filter.EncodeStream(source), nullptr);
    EXPECT_EQ(filter.EncodeString("abc"), "");
    EXPECT_EQ(filter.EncodeStringLevel("abc", 2), "");
}

} // namespace
} // namespace pdfalt
