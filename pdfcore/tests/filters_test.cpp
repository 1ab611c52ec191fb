/*
 * Tests the Flate encoder and decoder, the ASCII85 and ASCIIHex decoders, and DecodeFilterChain.
 * Flate output is compared with zlib run directly through testsupport::DeflateData and through a
 * stream built by hand with a full flush. The decoders take an optional TPDFDecodeContext: tests
 * set MaxOutput to cap output, then read Damaged, LimitReached, FilterNotApplied and Faithful() to
 * see what happened. TFailingZlibAllocation makes zlib allocations fail while it is in scope,
 * which drives the out-of-memory cases.
 */
#include "failing_zlib.h"
#include "write/filter_ascii.h"
#include "write/filter_flate.h"
#include "write/filters.h"

#include "stream_encoders.h"
#include "testsupport/simple_filters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

namespace pdfcore {
namespace {

// Text with enough repetition to compress, enough variety to need several Huffman blocks.
std::string SampleText(std::size_t size) {
    // The fixed seed makes the text identical on every run, which the byte-for-byte zlib
    // comparison needs.
    std::mt19937 random(7);
    const char* words[] = {"BT ", "/F1 ", "12 ", "Tf ", "(Hello) ", "Tj ", "ET\n", "0 0 m "};
    std::string text;
    while (text.size() < size) {
        text += words[random() % 8];
    }
    text.resize(size);
    return text;
}

// ---- Flate encoder ----

struct LevelCase {
    const char* name;
    TPDFCompressionLevel level;
    int zlibLevel;
    unsigned char headerFlags; // second byte of the zlib header at window bits 15
};
// Each header is 0x78 followed by the flags byte, and the two bytes read as a big-endian number
// are a multiple of 31, as zlib requires: 0x789C = 30876 = 31 × 996.
constexpr LevelCase kLevels[] = {
    {"none", TPDFCompressionLevel::None, 0, 0x01},
    {"fastest", TPDFCompressionLevel::Fastest, 1, 0x01},
    {"default_is_six", TPDFCompressionLevel::Default, 6, 0x9C},
    {"maximum", TPDFCompressionLevel::Maximum, 9, 0xDA},
};

TEST(DeflateBytes, LevelsMatchZlibAtWindow15MemoryLevel8) {
    const std::string text = SampleText(200000);
    for (const auto& c : kLevels) {
        SCOPED_TRACE(c.name);
        const auto compressed = DeflateBytes(text, c.level);
        ASSERT_TRUE(compressed.has_value());
        // compress2 is deflateInit2(level, deflated, 15, 8, default strategy) fed in one piece,
        // so the streams must agree byte for byte.
        EXPECT_EQ(*compressed, testsupport::DeflateData(text, c.zlibLevel));
        // Checking the size first makes the indexing below stay in range.
        ASSERT_GE(compressed->size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>((*compressed)[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>((*compressed)[1]), c.headerFlags);
        EXPECT_EQ(InflateBytes(*compressed), text);
    }
}

TEST(DeflateBytes, EmptyInputGivesEmptyOutputWithoutHeader) {
    // Empty input gives empty output, not a zlib stream holding no data.
    const auto compressed = DeflateBytes("");
    ASSERT_TRUE(compressed.has_value());
    EXPECT_EQ(*compressed, "");
}

TEST(ZlibOutOfMemory, DeflateReportsFailureInsteadOfData) {
    const TFailingZlibAllocation failing;
    EXPECT_FALSE(DeflateBytes("some content").has_value());
}

TEST(ZlibOutOfMemory, InflateGivesEmptyDamagedOutput) {
    const std::string compressed = testsupport::DeflateData("some content", 6);
    const TFailingZlibAllocation failing;
    TPDFDecodeContext context;
    // When allocation fails, inflating gives no bytes at all and the context is marked damaged.
    EXPECT_EQ(InflateBytes(compressed, &context), "");
    EXPECT_TRUE(context.Damaged);
}

// ---- Flate decoder ----

// A zlib stream of `head` and `tail` with a full flush between them, so that the tail starts
// a fresh deflate block on a byte boundary; returns the offset where the tail's blocks begin.
std::string FlushedStream(const std::string& head, const std::string& tail, std::size_t& tailAt) {
    // Zero initialisation leaves zalloc and zfree null, so zlib uses its own allocator.
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 6), Z_OK);
    // compressBound covers the data; the extra 64 bytes leave room for the flush marker, so both
    // deflate calls fit in one buffer.
    std::string out(compressBound(static_cast<uLong>(head.size() + tail.size())) + 64, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.data()));
    stream.avail_in = static_cast<uInt>(head.size());
    EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
    // After a full flush the output ends on a byte boundary, so total_out is exactly where the
    // tail's first block starts.
    tailAt = stream.total_out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(tail.data()));
    stream.avail_in = static_cast<uInt>(tail.size());
    // Z_STREAM_END is only returned if the whole stream fit in the buffer.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(InflateBytes, DamageKeepsWhatWasDecodedBefore) {
    const std::string head = SampleText(50000);
    const std::string tail = SampleText(30000);
    std::size_t tailAt = 0;
    const std::string whole = FlushedStream(head, tail, tailAt);

    struct Case {
        const char* name;
        std::string data;
        std::string expected;
        bool damaged;
    };
    std::string badBlock = whole;
    badBlock[tailAt] = '\x07'; // final block of the reserved type 3: a data error right there
    std::string badChecksum = whole;
    // Only the last byte of the Adler-32 trailer is changed, so all data still inflates and the
    // damage is found only at the end.
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x55);
    // Damage keeps whatever was decoded before it: truncating at the flush point keeps the head, a
    // header that is not zlib gives nothing, and empty input counts as undamaged.
    const Case cases[] = {
        {"intact", whole, head + tail, false},
        {"trailing_garbage_ignored", whole + "garbage\r\n", head + tail, false},
        {"truncated_after_flush", whole.substr(0, tailAt), head, true},
        {"invalid_block_after_flush", badBlock, head, true},
        {"bad_adler_keeps_all", badChecksum, head + tail, true},
        {"not_zlib_at_all", "plain text, no zlib header", "", true},
        {"empty", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPDFDecodeContext context;
        EXPECT_EQ(InflateBytes(c.data, &context), c.expected);
        EXPECT_EQ(context.Damaged, c.damaged);
        EXPECT_FALSE(context.LimitReached);
    }
}

TEST(InflateBytes, TruncationMidBlockKeepsAPrefix) {
    const std::string text = SampleText(100000);
    const std::string compressed = testsupport::DeflateData(text, 6);
    TPDFDecodeContext context;
    // Cutting the compressed stream in half must still give a prefix of the text longer than a
    // quarter of it.
    const std::string half = InflateBytes(compressed.substr(0, compressed.size() / 2), &context);
    EXPECT_TRUE(context.Damaged);
    EXPECT_GT(half.size(), text.size() / 4);
    EXPECT_LT(half.size(), text.size());
    EXPECT_EQ(half, text.substr(0, half.size()));
}

TEST(InflateBytes, OutputStopsAtTheLimit) {
    // 10 MiB of zeros at level 9 compress to about 10 KB.
    const std::string zeros(10 << 20, '\0');
    const std::string bomb = testsupport::DeflateData(zeros, 9); // about 10 KB
    struct Case {
        const char* name;
        std::size_t limit;
        std::size_t size;
        bool limitReached;
    };
    // The limit is reached only when output is cut short. At exactly the full size the stream ends
    // there, so LimitReached stays false, while a limit of 0 gives no bytes and does set it.
    const Case cases[] = {
        {"far_below", 1 << 20, 1 << 20, true},
        {"one_byte_short", zeros.size() - 1, zeros.size() - 1, true},
        {"exactly_enough", zeros.size(), zeros.size(), false}, // the stream ends at the limit
        {"above", zeros.size() + 1, zeros.size(), false},
        {"zero", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPDFDecodeContext context;
        context.MaxOutput = c.limit;
        const std::string out = InflateBytes(bomb, &context);
        EXPECT_EQ(out.size(), c.size);
        EXPECT_EQ(out.find_first_not_of('\0'), std::string::npos);
        EXPECT_EQ(context.LimitReached, c.limitReached);
        EXPECT_FALSE(context.Damaged);
    }
}

// ---- ASCII85 and ASCIIHex ----

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(DecodeASCII85, Table) {
    // Each group of five characters gives four bytes, "z" stands for four zero bytes, and blanks
    // are skipped. The cases expect a single leftover digit to give nothing and a group worth more
    // than 2^32 - 1 to give four zeros, while "s8W-!" is the largest group that fits.
    const TextCase cases[] = {
        {"hello_world", "87cURD]j7BEbo7~>", "Hello world"},
        {"spread_over_lines", " 87cU RD]\r\nj7B\tEb o7\n~>", "Hello world"},
        {"z_is_four_zeros", "z~>", std::string(4, '\0')},
        {"z_between_groups", "87cURzD]j7B~>", std::string("Hell") + std::string(4, '\0') + "o wo"},
        // The data ends at the first "~"; what follows is not stream data.
        {"ends_at_first_marker", "87cUR~>D]j7BEbo7~>", "Hell"},
        {"lone_tilde_ends", "87cUR~D]j7", "Hell"},
        // Without the end marker the groups present are decoded all the same.
        {"missing_end_marker", "87cURD]j7BEbo7", "Hello world"},
        {"one_leftover_digit_gives_nothing", "87cURD~>", "Hell"},
        {"group_above_32_bits_gives_zeros", "uuuuu~>", std::string(4, '\0')},
        {"largest_group", "s8W-!~>", "\xFF\xFF\xFF\xFF"},
        {"empty", "", ""},
        {"only_marker", "~>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeASCII85(c.input), c.expected);
    }
}

TEST(DecodeASCIIHex, Table) {
    // The cases expect an odd last digit to be completed with 0 (414 gives 41 40), a pair with a
    // letter that is not hex such as G or Z to give a zero byte, and other punctuation to be
    // skipped.
    const TextCase cases[] = {
        {"hello", "48 65 6C 6C 6F>", "Hello"},
        {"odd_digit_completed_with_zero", "414>", "\x41\x40"},
        {"lower_case_and_blanks", "4\n8\t65 6c\r\n6c6f >", "Hello"},
        {"no_end_marker", "4865", "He"},
        {"ends_at_marker", "48>65", "H"},
        {"invalid_pair_gives_zero", "4G48ZZ>", std::string("\0H\0", 3)},
        {"other_bytes_skipped", "4#8(6)5>", "He"},
        {"empty", "", ""},
        {"only_marker", ">", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeASCIIHex(c.input), c.expected);
    }
}

TEST(DecodeASCII, OutputStopsAtTheLimit) {
    TPDFDecodeContext context;
    context.MaxOutput = 10;
    // Each "z" gives 4 bytes, and only the two whole groups that fit under a limit of 10 are
    // written, so the result is 8 bytes.
    EXPECT_EQ(DecodeASCII85(std::string(100, 'z'), &context), std::string(8, '\0'));
    EXPECT_TRUE(context.LimitReached);
    TPDFDecodeContext hexContext;
    hexContext.MaxOutput = 3;
    // The hex decoder stops after 3 bytes, the limit, even though 6 pairs are present.
    EXPECT_EQ(DecodeASCIIHex("414243444546", &hexContext), "ABC");
    EXPECT_TRUE(hexContext.LimitReached);
}

// ---- Chains of filters on plain values ----

TPDFFilterChain Chain(std::initializer_list<const char*> names) {
    TPDFFilterChain chain;
    for (const char* name : names) {
        // Each step gets default parameters, which is enough for filters that need none.
        chain.push_back(TPDFFilterStep{name, {}});
    }
    return chain;
}

TEST(DecodeFilterChain, AppliesFiltersInOrderAndPassesOthers) {
    const std::string plain = "BT /F1 12 Tf (Hello) Tj ET";
    const std::string flate = testsupport::DeflateData(plain, 6);
    const std::string hexFlate = Hex(flate);
    struct Case {
        const char* name;
        std::string stored;
        TPDFFilterChain chain;
        std::string expected;
        bool faithful;
    };
    // unknown_then_known shows that a filter that is not decoded is passed over while later ones
    // still apply. names_are_case_sensitive shows that a lowercase name counts as unknown.
    const Case cases[] = {
        {"no_filter", plain, {}, plain, true},
        {"flate", flate, Chain({"FlateDecode"}), plain, true},
        {"flate_abbreviated", flate, Chain({"Fl"}), plain, true},
        {"hex_then_flate", hexFlate, Chain({"ASCIIHexDecode", "FlateDecode"}), plain, true},
        {"a85_abbreviated", "87cURD]j7BEbo7~>", Chain({"A85"}), "Hello world", true},
        // Images and other encodings we do not decode come out as stored.
        {"dct_as_stored", "\xFF\xD8\xFF", Chain({"DCTDecode"}), "\xFF\xD8\xFF", false},
        {"unknown_then_known", hexFlate, Chain({"Crypt", "ASCIIHexDecode", "Fl"}), plain, false},
        // Only Fl and A85 of the abbreviations are decoded; AHx, LZW, RL and CCF are not.
        {"ahx_not_decoded", "48656C6C6F>", Chain({"AHx"}), "48656C6C6F>", false},
        {"lzw_abbreviation_not_decoded", "\x80\x0B", Chain({"LZW"}), "\x80\x0B", false},
        {"names_are_case_sensitive", flate, Chain({"flatedecode"}), flate, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPDFDecodeContext context;
        EXPECT_EQ(DecodeFilterChain(c.stored, c.chain, &context), c.expected);
        // In every case the context's Faithful() and DecodesEveryFilter on the chain alone must
        // agree.
        EXPECT_EQ(context.Faithful(), c.faithful);
        EXPECT_EQ(DecodesEveryFilter(c.chain), c.faithful);
    }
}

TEST(DecodeFilterChain, StopsDecodingAfterThirtyTwoFilters) {
    std::string data = "Hi";
    for (int i = 0; i < 32; ++i) {
        // 32 nested layers of Flate around "Hi".
        data = testsupport::DeflateData(data, 6);
    }
    TPDFDecodeContext full;
    EXPECT_EQ(DecodeFilterChain(data, TPDFFilterChain(32, {"FlateDecode", {}}), &full), "Hi");
    EXPECT_TRUE(full.Faithful());
    // A 33rd filter is passed over: one layer of Flate stays.
    TPDFDecodeContext capped;
    // With 33 layers and 33 filters, only the first 32 are applied. Since DeflateData is
    // deterministic, the single layer left equals DeflateData("Hi", 6).
    EXPECT_EQ(DecodeFilterChain(testsupport::DeflateData(data, 6),
                                TPDFFilterChain(33, {"FlateDecode", {}}), &capped),
              testsupport::DeflateData("Hi", 6));
    EXPECT_TRUE(capped.FilterNotApplied);
}

} // namespace
} // namespace pdfcore
