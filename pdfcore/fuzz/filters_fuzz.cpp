// The whole decode chain on fuzzed stream data. The first byte chooses the filters: bits 0-2
// the chain, bit 6 turns LZW early change off, bit 7 takes four more bytes as predictor
// parameters. Nothing may escape and no output may pass the bound.
#include "write/filter_flate.h"
#include "write/filters.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using pdfcore::TPDFFilterChain;
using pdfcore::TPDFLZWParms;

const std::array<TPDFFilterChain, 8> kChains = {{
    {{"FlateDecode", {}}},
    {{"LZWDecode", {}}},
    {{"ASCII85Decode", {}}},
    {{"ASCIIHexDecode", {}}},
    {{"Fl", {}}, {"DCTDecode", {}}},
    {{"A85", {}}, {"FlateDecode", {}}},
    {{"ASCIIHexDecode", {}}, {"LZWDecode", {}}},
    {{"ASCII85Decode", {}}, {"ASCIIHexDecode", {}}, {"FlateDecode", {}}},
}};

constexpr std::array<std::int32_t, 8> kPredictors = {1, 2, 10, 12, 15, 5, 11, 14};
constexpr std::array<std::int32_t, 8> kBits = {8, 1, 2, 4, 16, 0, 3, 32};

// Small enough for libFuzzer's memory limit, large enough for real bombs to hit it.
constexpr std::size_t kFuzzMaxOutput = std::size_t{16} << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    TPDFLZWParms parms;
    parms.EarlyChange = (selector & 0x40) != 0 ? 0 : 1;
    if ((selector & 0x80) != 0 && rest.size() >= 4) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(rest.data());
        parms.Predictor = kPredictors[p[0] % kPredictors.size()];
        parms.Colors = p[1] % 17;
        parms.BitsPerComponent = kBits[p[2] % kBits.size()];
        parms.Columns = p[3];
        rest.remove_prefix(4);
    }
    TPDFFilterChain chain = kChains[selector & 7];
    for (auto& step : chain) {
        step.Parms = parms;
    }
    pdfcore::TPDFDecodeContext context;
    context.MaxOutput = kFuzzMaxOutput;
    const std::string decoded = pdfcore::DecodeFilterChain(rest, chain, &context);
    if (decoded.size() > kFuzzMaxOutput) {
        __builtin_trap();
    }
    // What we compress must come back unchanged.
    if ((selector & 7) == 0 && rest.size() <= 4096) {
        const auto compressed = pdfcore::DeflateBytes(rest);
        if (!compressed || pdfcore::InflateBytes(*compressed) != rest) {
            __builtin_trap();
        }
    }
    return 0;
}
