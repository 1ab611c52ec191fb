#include "write/filter_lzw.h"

#include "tests/filter_lzw_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace pdfcore {
namespace {

std::string Decode(std::string_view data, int earlyChange) {
    TPDFLZWParms parms;
    parms.EarlyChange = earlyChange;
    return TPDFLZWDecompressor().Decompress(data, parms);
}

std::string Sample(std::size_t size, unsigned seed, int alphabet) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        // Runs and repeats, so that long strings and the KwKwK case occur.
        const char c = static_cast<char>('a' + random() % alphabet);
        text.append(1 + random() % 6, c);
        if (random() % 4 == 0 && text.size() > 10) {
            text += text.substr(text.size() - 10, 1 + random() % 9);
        }
    }
    text.resize(size);
    return text;
}

TEST(TPDFLZWDecompressor, StandardExampleDecodes) {
    // The classic example: "-----A---B" as codes 256 45 258 258 65 259 66 257 at 9 bits.
    const std::string codes("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9);
    EXPECT_EQ(LzwEncoder(true, 4094, true).Encode("-----A---B"), codes);
    EXPECT_EQ(Decode(codes, 1), "-----A---B");
}

TEST(TPDFLZWDecompressor, RoundTripsThroughWidthChangesAndClearCodes) {
    struct Case {
        const char* name;
        std::size_t size;
        int alphabet;
        std::uint32_t clearAt;
        bool leadingClear;
    };
    const Case cases[] = {
        {"short_text", 40, 4, 4094, true},
        {"reaches_twelve_bits", 60000, 26, 4094, true},
        {"many_clears", 30000, 8, 300, true},
        {"clear_right_at_width_change", 20000, 3, 511, false},
        {"no_leading_clear", 5000, 20, 4094, false},
        {"binary_alphabet_long_runs", 50000, 2, 4094, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plain = Sample(c.size, 17, c.alphabet);
        for (const bool early : {true, false}) {
            SCOPED_TRACE(early ? "early change" : "late change");
            const std::string encoded = LzwEncoder(early, c.clearAt, c.leadingClear).Encode(plain);
            EXPECT_EQ(Decode(encoded, early ? 1 : 0), plain);
        }
    }
}

TEST(TPDFLZWDecompressor, EarlyChangeMustMatchTheEncoder) {
    const std::string plain = Sample(20000, 5, 26);
    const std::string late = LzwEncoder(false, 4094, true).Encode(plain);
    EXPECT_EQ(Decode(late, 0), plain);
    // Absent /EarlyChange means 1, and any value other than 1 turns it off.
    EXPECT_NE(Decode(late, 1), plain);
    EXPECT_EQ(Decode(late, 2), plain);
    EXPECT_EQ(Decode(late, -1), plain);
}

TEST(TPDFLZWDecompressor, MalformedInputHasADefinedResult) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // The first code is read from the zero padding: code 0, one zero byte.
        {"empty", "", std::string(1, '\0')},
        {"only_end_code", std::string("\x80\x80", 2), ""},
        // 9-bit codes 65 66 and no end code: the rest of the last byte and the first padding
        // byte each give a code 0 before the end.
        {"missing_end_code", std::string("\x20\x90\x80", 3), std::string("AB\0\0", 4)},
        // 'A' then code 300, far beyond the table: built from the previous string ("AA").
        {"code_beyond_table", std::string("\x20\xCB\x20\x20", 4), "AAA"},
        // Code 258 first: nothing is defined yet, so nothing is written for it.
        {"undefined_first_code", std::string("\x81\x10\x60\x20", 4), "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.input, 1), c.expected);
    }
}

TEST(TPDFLZWDecompressor, OutputStopsAtTheLimit) {
    const std::string zeros(100000, '\0');
    const std::string encoded = LzwEncoder(true, 4094, true).Encode(zeros);
    TPDFDecodeContext context;
    context.MaxOutput = 5000;
    const std::string out = TPDFLZWDecompressor().Decompress(encoded, {}, &context);
    EXPECT_LE(out.size(), 5000u);
    EXPECT_GT(out.size(), 4000u);
    EXPECT_EQ(out.find_first_not_of('\0'), std::string::npos);
    EXPECT_TRUE(context.LimitReached);
}

TEST(TPDFLZWDecompressor, AppliesThePredictorAfterDecoding) {
    // Two RGB pixels per row, TIFF differences: 10 20 30 | +1 +2 +3.
    const std::string diff("\x0A\x14\x1E\x01\x02\x03", 6);
    TPDFLZWParms parms;
    parms.Predictor = 2;
    parms.Colors = 3;
    parms.Columns = 2;
    const std::string encoded = LzwEncoder(true, 4094, true).Encode(diff);
    EXPECT_EQ(TPDFLZWDecompressor().Decompress(encoded, parms),
              std::string("\x0A\x14\x1E\x0B\x16\x21", 6));
    // PNG rows too: type 2 (Up) on the second row.
    const std::string png("\x00\x05\x06\x02\x01\x01", 6);
    parms.Predictor = 12;
    parms.Colors = 1;
    EXPECT_EQ(TPDFLZWDecompressor().Decompress(LzwEncoder(true, 4094, true).Encode(png), parms),
              std::string("\x05\x06\x06\x07", 4));
}

} // namespace
} // namespace pdfcore
