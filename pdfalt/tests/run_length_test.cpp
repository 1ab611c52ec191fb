#include "filters/run_length.h"

#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

using testing::Bytes;
using testing::ExpectError;

struct RleCase {
    const char* name;
    std::string plain;
    std::string encoded;
};

std::string Repeat(char byte, std::size_t count) {
    return std::string(count, byte);
}

TEST(TkvRLEFilter, EncoderFollowsItsStateMachine) {
    std::string literal200;
    for (int i = 0; i < 200; ++i) {
        literal200.push_back(static_cast<char>(i % 2 == 0 ? 'a' + i % 26 : 'A' + i % 26));
    }
    const RleCase cases[] = {
        {"run_then_single", "AAAB", Bytes({254, 'A', 0, 'B', 128})},
        // The flag is still true at the first pair, so both pairs are written as runs.
        {"two_pairs", "AABB", Bytes({255, 'A', 255, 'B', 128})},
        {"empty", "", Bytes({128})},
        {"single", "A", Bytes({0, 'A', 128})},
        {"two_literals", "AB", Bytes({1, 'A', 'B', 128})},
        // A pair between literals, before the last byte, joins the literal buffer.
        {"pair_inside_literals", "ABBC", Bytes({3, 'A', 'B', 'B', 'C', 128})},
        // A pair after literals that is followed by a new pair: literals flushed, pair as run.
        {"pair_before_pair", "ABBCC", Bytes({0, 'A', 255, 'B', 255, 'C', 128})},
        // A run reaching three flushes the pending literals first.
        {"literal_then_run", "ABBB", Bytes({0, 'A', 254, 'B', 128})},
        {"run_of_128", Repeat('A', 128), Bytes({129, 'A', 128})},
        {"run_of_129", Repeat('A', 129), Bytes({129, 'A', 0, 'A', 128})},
        {"run_of_130", Repeat('A', 130), Bytes({129, 'A', 255, 'A', 128})},
        {"run_of_300", Repeat('A', 300), Bytes({129, 'A', 129, 'A', 213, 'A', 128})},
        {"literals_in_chunks", literal200,
         Bytes({127}) + literal200.substr(0, 128) + Bytes({71}) + literal200.substr(128) +
             Bytes({128})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TkvRLEFilter().EncodeString(c.plain), c.encoded);
        EXPECT_EQ(TkvRLEFilter().DecodeString(c.encoded), c.plain);
    }
}

TEST(TkvRLEFilter, RejectsMalformedData) {
    testing::ExpectDecodeErrors<ERunLengthDecodeError, TkvRLEFilter>({
        {"empty", "", "EndOfData Marker is wrong"},
        {"no_marker", Bytes({0, 'A'}), "EndOfData Marker is wrong"},
        {"marker_before_end", Bytes({128, 'A', 128}), "Premature EndOfData Marker found"},
        {"copy_reaches_marker", Bytes({2, 'A', 'B', 128}), "Unexpected EndOfFile found"},
        {"copy_past_marker", Bytes({5, 'A', 128}), "Unexpected EndOfFile found"},
        {"run_without_byte", Bytes({255, 128}), "Unexpected EndOfFile found"},
        {"run_after_data", Bytes({0, 'A', 200, 128}), "Unexpected EndOfFile found"},
    });
}

TEST(TkvRLEFilter, RoundTripsMixedData) {
    for (unsigned seed = 0; seed < 60; ++seed) {
        const std::size_t size = 1 + seed * 97;
        // Small alphabets make runs and pairs of every length; 256 makes long literals.
        const unsigned alphabet = seed % 3 == 0 ? 2 : (seed % 3 == 1 ? 4 : 256);
        std::string data = testing::PseudoRandomBytes(size, alphabet, seed);
        data += std::string(seed * 5, 'x');
        const std::string encoded = TkvRLEFilter().EncodeString(data);
        ASSERT_EQ(TkvRLEFilter().DecodeString(encoded), data) << "seed " << seed;
        // Worst case: one length byte per 128 literals, plus the marker.
        EXPECT_LE(encoded.size(), data.size() + data.size() / 128 + 2);
    }
}

TEST(TkvRLEFilter, RunsObeyTheOutputLimit) {
    const testing::DecodeLimit limit(1000);
    std::string bomb;
    for (int i = 0; i < 10; ++i) {
        bomb += Bytes({129, 'A'});
    }
    bomb += Bytes({128});
    ExpectError<EDecodeMemoryLimitError>([&] { TkvRLEFilter().DecodeString(bomb); },
                                         "Decoded stream data exceeds the limit of 1000 bytes");
}

} // namespace
} // namespace pdfalt
