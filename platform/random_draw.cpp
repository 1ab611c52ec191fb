#include "platform/random_draw.h"

#include <random>

namespace platform {
namespace {

std::int64_t DefaultDraw(std::int64_t range) {
    // One engine per thread: folder jobs run files on several threads at once.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_int_distribution<std::int64_t>(0, range - 1)(engine);
}

RandomSource& CurrentSource() {
    static RandomSource source = DefaultDraw;
    return source;
}

} // namespace

void SetRandomSource(RandomSource source) {
    CurrentSource() = source ? std::move(source) : RandomSource(DefaultDraw);
}

int RandomDraw(int low, int high) {
    if (high <= low + 1) {
        return low;
    }
    const std::int64_t range = static_cast<std::int64_t>(high) - low;
    std::int64_t offset = CurrentSource()(range);
    // A test source may answer anything; keep the draw inside its documented range.
    if (offset < 0 || offset >= range) {
        offset = ((offset % range) + range) % range;
    }
    return static_cast<int>(low + offset);
}

std::string TemporaryName(std::string_view prefix, int number) {
    return std::string(prefix) + std::to_string(number) + ".pdf";
}

} // namespace platform
