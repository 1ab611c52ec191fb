#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Answers a uniformly drawn integer in 0..range-1 for a range of at least 1.
using RandomSource = std::function<std::int64_t(std::int64_t range)>;

// Replaces the process-wide source of RandomDraw, for tests that need known temporary names
// and progress positions. An empty source puts the default (seeded from the system) back.
void SetRandomSource(RandomSource source);

// A draw "between low and high": low plus a uniform integer in 0..high-low-1, so `high` is
// never drawn. Answers `low` when high <= low + 1.
int RandomDraw(int low, int high);

// A temporary file name: the prefix, the decimal number without leading zeros, ".pdf"
// ("pdfc" and 5123 give "pdfc5123.pdf").
std::string TemporaryName(std::string_view prefix, int number);

} // namespace platform
