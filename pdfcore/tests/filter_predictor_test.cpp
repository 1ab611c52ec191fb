/*
 * Checks that RemovePredictor undoes PNG and TIFF prediction and copes with parameters that
 * describe no rows. Each test starts from plain rows, builds the predicted form with a local
 * helper (PngPredict for tagged PNG rows, Pack over hand-made differences for TIFF), and expects
 * RemovePredictor to give back the plain rows joined. InflatePredicted is checked the same way
 * after DeflateBytes, so both the inflate step and the predictor step are covered.
 */
#include "write/filter_predictor.h"

#include "write/filter_flate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace pdfcore {
namespace {

using Row = std::vector<std::uint8_t>;

// The same seed always gives the same rows. Each byte is its index times 3 plus noise from 0 to
// 15, cut to eight bits, so index 2 with noise 5 gives 11 and index 100 wraps to 300 + noise
// modulo 256.
std::vector<Row> RandomRows(std::size_t rows, std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Row> result(rows, Row(length));
    for (auto& row : result) {
        for (auto& byte : row) {
            // Mostly smooth values with some noise, like image data.
            byte = static_cast<std::uint8_t>((&byte - row.data()) * 3 + random() % 16);
        }
    }
    return result;
}

// Rows are concatenated with no tag bytes, which is the form RemovePredictor must return.
std::string Join(const std::vector<Row>& rows) {
    std::string out;
    for (const auto& row : rows) {
        out.append(row.begin(), row.end());
    }
    return out;
}

// Picks whichever of a, b, c is nearest to a + b - c, with ties going to a first and then to b.
// For example, a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c is chosen.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// PNG prediction as an encoder writes it: each row led by its type byte, differences taken
// against the original bytes.
std::string PngPredict(const std::vector<Row>& rows, std::size_t bpp,
                       const std::vector<std::uint8_t>& types) {
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Types cycle over the rows: with {2, 1}, rows 0, 1, 2 get types 2, 1, 2.
        const std::uint8_t type = types[r % types.size()];
        out += static_cast<char>(type);
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            const int x = rows[r][i];
            // The left neighbour lies one whole pixel (bpp bytes) back, and is 0 inside the first
            // pixel. Up and up-left are 0 on the first row, as a decoder must assume.
            const int a = i >= bpp ? rows[r][i - bpp] : 0;
            const int b = r > 0 ? rows[r - 1][i] : 0;
            const int c = (r > 0 && i >= bpp) ? rows[r - 1][i - bpp] : 0;
            int predicted = 0;
            switch (type) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                // Integer division of two non-negative values rounds down, so 7 and 8 average to
                // 7.
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = Paeth(a, b, c);
                break;
            // Type 0, and any type outside 1 to 4, predicts 0, so the row is stored as it is.
            default:
                break;
            }
            // The difference wraps modulo 256: x=3 with predicted=10 is stored as 249.
            out += static_cast<char>(static_cast<std::uint8_t>(x - predicted));
        }
    }
    return out;
}

TEST(RemovePredictor, PngRowsOfEveryTypeRoundTrip) {
    struct Case {
        const char* name;
        int colors;
        int bits;
        int columns;
        std::size_t bpp; // PNG bytes per pixel, worked out by hand
        std::vector<std::uint8_t> types;
    };
    // bpp is the bits of one pixel rounded up to whole bytes and never less than 1. Five 4-bit
    // components are 20 bits, so bpp is 3. A single 1-bit sample still counts as 1 byte.
    const Case cases[] = {
        {"gray8_all_types", 1, 8, 17, 1, {0, 1, 2, 3, 4}},
        {"rgb8_paeth", 3, 8, 9, 3, {4}},
        {"rgb8_mixed", 3, 8, 9, 3, {2, 1, 3, 4, 0}},
        {"rgb16_mixed", 3, 16, 5, 6, {1, 3, 4, 2}},
        {"rgb4_two_bytes_per_pixel", 3, 4, 7, 2, {1, 3, 4}},
        {"five_4bit_components_three_bytes", 5, 4, 4, 3, {1, 4}},
        {"one_bit", 1, 1, 21, 1, {1, 2, 4}},
        {"xref_like_up", 1, 8, 4, 1, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bits per row rounded up to whole bytes: rgb4 at 7 columns is 3*4*7 = 84 bits, which
        // makes 11 bytes.
        const std::size_t rowLength =
            (static_cast<std::size_t>(c.colors) * c.bits * c.columns + 7) / 8;
        const auto rows = RandomRows(6, rowLength, 11);
        const std::string predicted = PngPredict(rows, c.bpp, c.types);
        for (const int predictor : {10, 11, 12, 13, 14, 15}) {
            // The row's type byte decides, whichever PNG predictor the parameters name.
            const TPDFFlateParms parms{predictor, c.colors, c.bits, c.columns};
            EXPECT_EQ(RemovePredictor(predicted, parms), Join(rows)) << "predictor " << predictor;
        }
        // A trailing partial row is dropped.
        EXPECT_EQ(RemovePredictor(predicted + "\x02\x01", {12, c.colors, c.bits, c.columns}).size(),
                  6 * rowLength);
    }
}

// Type 7 is not a PNG type, so the first row's 05 06 comes out unchanged. The second row, typed 2
// (Up), adds that row: 01+05=06 and 01+06=07.
TEST(RemovePredictor, UnknownPngTypeKeepsTheRow) {
    const std::string tagged = std::string("\x07\x05\x06", 3) + std::string("\x02\x01\x01", 3);
    EXPECT_EQ(RemovePredictor(tagged, {12, 1, 8, 2}), std::string("\x05\x06\x06\x07", 4));
}

// TIFF predictor 2: samples of `bits` bits, packed most significant first, rows padded to
// whole bytes; each sample after the first pixel stored as the difference to its left
// neighbour of the same component.
std::string Pack(const std::vector<std::vector<std::uint32_t>>& rows, int bits) {
    std::string out;
    for (const auto& row : rows) {
        // The row is rounded up to whole bytes, and padding bits stay zero.
        std::string packed((row.size() * bits + 7) / 8, '\0');
        for (std::size_t i = 0; i < row.size(); ++i) {
            for (int b = 0; b < bits; ++b) {
                // Bits of each sample are taken most significant first.
                if ((row[i] >> (bits - 1 - b)) & 1) {
                    const std::size_t bit = i * bits + b;
                    // Bit numbers run from the top of each byte: bit 10 lands in byte 1 under mask
                    // 0x20.
                    packed[bit / 8] = static_cast<char>(packed[bit / 8] | (0x80 >> (bit % 8)));
                }
            }
        }
        out += packed;
    }
    return out;
}

TEST(RemovePredictor, TiffRowsRoundTripAtEveryDepth) {
    struct Case {
        const char* name;
        int colors;
        int bits;
        int columns;
    };
    const Case cases[] = {
        {"gray8", 1, 8, 13},
        {"rgb8", 3, 8, 7},
        {"cmyk8", 4, 8, 5},
        {"rgb16", 3, 16, 6},
        {"gray16", 1, 16, 9},
        {"gray1", 1, 1, 19},
        {"rgb2", 3, 2, 5},
        {"gray4", 1, 4, 11},
        {"rgb4", 3, 4, 3},
        {"twelve_components", 12, 8, 4}, // more components than a fixed table of nine
        {"twelve_components_4bit", 12, 4, 3},
    };
    std::mt19937 random(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask is 2^bits - 1, for example 0xF at 4 bits and 0xFFFF at 16.
        const std::uint32_t mask = (1u << c.bits) - 1;
        std::vector<std::vector<std::uint32_t>> plain(5), diff(5);
        for (std::size_t r = 0; r < plain.size(); ++r) {
            for (int i = 0; i < c.colors * c.columns; ++i) {
                plain[r].push_back(random() & mask);
                // The left neighbour is the same component one pixel back (i - colors). The first
                // pixel's samples have a left value of 0, so they are stored unchanged.
                const std::uint32_t left = i >= c.colors ? plain[r][i - c.colors] : 0;
                // Differences wrap within the sample width: at 4 bits, 2 - 5 becomes -3 & 15 = 13.
                diff[r].push_back((plain[r][i] - left) & mask);
            }
        }
        EXPECT_EQ(RemovePredictor(Pack(diff, c.bits), {2, c.colors, c.bits, c.columns}),
                  Pack(plain, c.bits));
    }
}

TEST(RemovePredictor, ParametersWithoutRowsAreDefined) {
    const std::string data = "\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01\x09";
    struct Case {
        const char* name;
        TPDFFlateParms parms;
        std::string expected;
    };
    // In spec_example_up_rows, each PNG row is 4 bytes plus a type byte. The first row 02|01 02 03
    // 04, added to a zero row, gives 01 02 03 04. The second row 02|01 01 01 01 adds that result
    // and gives 02 03 04 05. The lone trailing 09 is an incomplete row and is dropped. For
    // tiff_32, one row is 8 bytes, so 8 of the 11 bytes are kept unchanged.
    const Case cases[] = {
        {"no_predictor", {1, 1, 8, 1}, data},
        {"negative_predictor", {-3, 1, 8, 1}, data},
        // Predictors 3 to 9 leave rows alone but still cut a trailing partial row.
        {"predictor_5", {5, 1, 8, 4}, data.substr(0, 8)},
        {"spec_example_up_rows", {12, 1, 8, 4}, "\x01\x02\x03\x04\x02\x03\x04\x05"},
        // Zero or negative dimensions: no row exists, the data passes unchanged.
        {"zero_columns", {12, 1, 8, 0}, data},
        {"zero_colors", {2, 0, 8, 4}, data},
        {"zero_bits", {15, 1, 0, 4}, data},
        {"negative_columns", {10, 1, 8, -4}, data},
        // A row longer than all the data: nothing complete is left.
        {"huge_columns", {12, 1, 8, 2000000000}, ""},
        {"huge_everything", {12, 2000000000, 2000000000, 2000000000}, ""},
        {"tiff_32_bits_rows_unchanged", {2, 1, 32, 2}, data.substr(0, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RemovePredictor(data, c.parms), c.expected);
    }
}

TEST(InflatePredicted, InflatesThenRemovesThePredictor) {
    const auto rows = RandomRows(4, 12, 5);
    // Rows of 12 bytes are 4 RGB pixels, so bpp is 3, to match the {15, 3, 8, 4} parameters below.
    const std::string predicted = PngPredict(rows, 3, {4, 2});
    const auto compressed = DeflateBytes(predicted);
    ASSERT_TRUE(compressed.has_value());
    EXPECT_EQ(InflatePredicted(*compressed, {15, 3, 8, 4}), Join(rows));
    // With predictor 1 only the inflate step applies, so the tagged rows come back as stored, type
    // bytes included.
    EXPECT_EQ(InflatePredicted(*compressed, {1, 3, 8, 4}), predicted);
}

} // namespace
} // namespace pdfcore
