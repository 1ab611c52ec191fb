/*
 * Tests that RandomDraw(low, high) returns low plus an offset from the random source. The source
 * is asked for one of high − low values, so high itself never comes back. TemporaryName joins a
 * prefix, the number and ".pdf".
 */
#include "platform/random_draw.h"

#include <gtest/gtest.h>

namespace {

TEST(RandomDraw, UpperBoundIsNeverDrawn) {
    std::int64_t lastRange = 0;
    platform::SetRandomSource([&](std::int64_t range) {
        lastRange = range;
        return range - 1; // the largest offset the source may answer
    });
    // Range 9999 − 1000 = 8999; the largest offset, 8998, gives 1000 + 8998 = 9998.
    EXPECT_EQ(platform::RandomDraw(1000, 9999), 9998);
    EXPECT_EQ(lastRange, 8999);
    EXPECT_EQ(platform::RandomDraw(7, 9), 8); // "p 7..8"
    EXPECT_EQ(platform::RandomDraw(5, 6), 5);
    platform::SetRandomSource([](std::int64_t) { return 0; });
    EXPECT_EQ(platform::RandomDraw(0, 999), 0);

    // With an empty source function, real draws must still stay within 3000..4998.
    platform::SetRandomSource({});
    for (int i = 0; i < 200; ++i) {
        const int value = platform::RandomDraw(3000, 4999);
        ASSERT_GE(value, 3000);
        ASSERT_LE(value, 4998);
    }
}

TEST(RandomDraw, TemporaryNames) {
    EXPECT_EQ(platform::TemporaryName("pdf0", 1000), "pdf01000.pdf");
    EXPECT_EQ(platform::TemporaryName("pdfd", 7), "pdfd7.pdf");
}

} // namespace
