/*
 * Removes a stream's filters one at a time while each step can be shown to give the same bytes in
 * every reader, and stops at the first step that cannot. DecodeStep sends Flate and LZW through
 * the library decoders and then a predictor check, sends the ASCII filters through their decoders,
 * and sends RunLength through its own exact decoder. A decoder context rejects output that is not
 * faithful. The pixel layout of a removed predictor comes back through `rows`, so DecodeExactly
 * records the layout left by the last step. ApplyBestPngFilters re-predicts pixel rows, choosing
 * for each row the PNG filter with the smallest sum of signed bytes.
 */
#include "optimize/exact_decode.h"

#include "write/filter_ascii.h"
#include "write/filter_flate.h"
#include "write/filter_lzw.h"
#include "write/filter_predictor.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace pdfcore {

namespace {

// Predictor 2 is TIFF, 10 and up are PNG with a per-row tag, and PNG row filter types run from 0
// to 4.
constexpr std::int32_t kTiffPredictor = 2;
constexpr std::int32_t kFirstPngPredictor = 10;
constexpr std::uint8_t kLastPngFilter = 4;
constexpr std::int32_t kMaxColors = 32;

bool IsRunLength(std::string_view name) {
    return name == "RunLengthDecode";
}

bool SupportedDepth(std::int32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// Predicted rows are exact only when the data holds whole rows and, for PNG, every row's type
// is one of the five filters; readers differ on partial rows and unknown types.
bool PredictedRowsIntact(std::string_view data, const TPDFFlateParms& parms) {
    // These checks guarantee a row of at least one byte, so the remainders below never divide by
    // zero.
    if (parms.Colors < 1 || parms.Colors > kMaxColors || parms.Columns < 1 ||
        !SupportedDepth(parms.BitsPerComponent)) {
        return false;
    }
    const TPixelRows rows{parms.Colors, parms.BitsPerComponent, parms.Columns};
    const std::size_t rowBytes = rows.RowBytes();
    // TIFF rows carry no tag, while PNG rows lead with one filter byte. For example, 3 colors at 8
    // bits over 10 columns give 30-byte rows and a 31-byte PNG stride, so 62 bytes pass and 61
    // fail.
    if (parms.Predictor == kTiffPredictor) {
        return data.size() % rowBytes == 0;
    }
    const std::size_t stride = rowBytes + 1;
    if (data.size() % stride != 0) {
        return false;
    }
    for (std::size_t at = 0; at < data.size(); at += stride) {
        if (static_cast<std::uint8_t>(data[at]) > kLastPngFilter) {
            return false;
        }
    }
    return true;
}

// True when every LZW code names an entry the table holds at that point (or the next one, the
// "KwKwK" case), so that every decoder produces the same bytes. Data that ends without the
// end-of-data code is accepted: decoders agree on the bytes before the end.
bool LzwCodesValid(std::string_view data, bool earlyChange) {
    // Code 256 clears the table, 257 ends the data, new entries start at 258, and the table holds
    // at most 4096 entries.
    constexpr std::uint32_t kClear = 256;
    constexpr std::uint32_t kEnd = 257;
    constexpr std::uint32_t kFirstFree = 258;
    constexpr std::uint32_t kTableSize = 4096;
    const std::uint64_t totalBits = static_cast<std::uint64_t>(data.size()) * 8;
    std::uint64_t bitPos = 0;
    std::uint32_t next = kFirstFree;
    bool havePrevious = false;
    for (;;) {
        const std::uint32_t reach = next + (earlyChange ? 1 : 0);
        // Early change widens codes one entry sooner. With next at 511, early change reads 10
        // bits; without it, codes stay at 9 bits until next reaches 512.
        const unsigned width = reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
        // Fewer bits than a full code means only padding is left, which counts as the end.
        if (bitPos + width > totalBits) {
            return true;
        }
        std::uint32_t code = 0;
        for (unsigned i = 0; i < width; ++i, ++bitPos) {
            const auto byte =
                static_cast<unsigned char>(data[static_cast<std::size_t>(bitPos / 8)]);
            // Bits are read most significant first.
            code = (code << 1) | ((byte >> (7 - bitPos % 8)) & 1u);
        }
        if (code == kClear) {
            next = kFirstFree;
            havePrevious = false;
        } else if (code == kEnd) {
            return true;
        } else if (!havePrevious) {
            // The first code after the start or a clear must be a literal byte, since the table
            // holds no entries yet.
            if (code > 255) {
                return false;
            }
            havePrevious = true;
        } else {
            // A code equal to `next` is the entry about to be added (the KwKwK case); anything
            // larger names no entry.
            if (code > next) {
                return false;
            }
            // The table stops growing at 4096 entries, so the width stays at 12 bits.
            if (next < kTableSize) {
                ++next;
            }
        }
    }
}

// One filter removed exactly, or nullopt.
std::optional<std::string> DecodeStep(std::string_view data, const TPDFFilterStep& step,
                                      std::size_t maxOutput, std::optional<TPixelRows>& rows) {
    TPDFDecodeContext context;
    context.MaxOutput = maxOutput;
    std::string out;
    const TPDFFilterKind kind = FilterKindOf(step.Name);
    if (kind == TPDFFilterKind::Flate || kind == TPDFFilterKind::LZW) {
        const std::int32_t predictor = step.Parms.Predictor;
        // Predictor values of 1 or less mean no predictor; only 2 and 10 and up are accepted, and
        // 3 to 9 are rejected.
        if (predictor > 1 && predictor != kTiffPredictor && predictor < kFirstPngPredictor) {
            return std::nullopt;
        }
        if (kind == TPDFFilterKind::LZW &&
            (data.empty() || !LzwCodesValid(data, step.Parms.EarlyChange == 1))) {
            return std::nullopt; // empty data: our decoder answers one zero byte, others nothing
        }
        // The decoder runs without prediction so the raw rows can be checked before
        // RemovePredictor undoes the predictor.
        TPDFLZWParms plain = step.Parms;
        plain.Predictor = 1;
        out = kind == TPDFFilterKind::Flate
                  ? InflateBytes(data, &context)
                  : TPDFLZWDecompressor().Decompress(data, plain, &context);
        if (!context.Faithful()) {
            return std::nullopt;
        }
        if (predictor > 1) {
            if (!PredictedRowsIntact(out, step.Parms)) {
                return std::nullopt;
            }
            out = RemovePredictor(std::move(out), step.Parms);
            // The layout tells the caller that the output is pixel rows.
            rows = TPixelRows{step.Parms.Colors, step.Parms.BitsPerComponent, step.Parms.Columns};
        } else {
            rows.reset();
        }
        return out;
    }
    // Every other filter leaves bytes with no row layout.
    rows.reset();
    if (kind == TPDFFilterKind::ASCII85) {
        out = DecodeASCII85(data, &context);
    } else if (kind == TPDFFilterKind::ASCIIHex) {
        out = DecodeASCIIHex(data, &context);
    } else if (IsRunLength(step.Name)) {
        // RunLength returns directly because its own decoder enforces exactness and the output
        // cap.
        return DecodeRunLengthExactly(data, maxOutput);
    } else {
        return std::nullopt;
    }
    if (!context.Faithful()) {
        return std::nullopt;
    }
    return out;
}

// Writes `row` filtered with `filter` into `out` (same length) and returns the sum of the
// absolute values of the filtered bytes taken as signed.
std::uint64_t FilterRow(const std::uint8_t* row, const std::uint8_t* prev, std::size_t length,
                        std::size_t bpp, std::uint8_t filter, std::uint8_t* out) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Neighbours outside the image, in the first row or the first `bpp` bytes, count as zero.
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int up = prev ? prev[i] : 0;
        const int upLeft = (prev && i >= bpp) ? prev[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
        case 1:
            predicted = left;
            break;
        case 2:
            predicted = up;
            break;
        case 3:
            predicted = (left + up) / 2;
            break;
        case 4:
            predicted = PngPaethPredictor(left, up, upLeft);
            break;
        default:
            break;
        }
        // The subtraction wraps modulo 256. For example, a byte of 10 with a left neighbour of 12
        // under filter 1 becomes 254, which as a signed byte is -2 and adds 2 to the sum.
        const auto value = static_cast<std::uint8_t>(row[i] - predicted);
        out[i] = value;
        sum +=
            static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(value))));
    }
    return sum;
}

} // namespace

std::size_t TPixelRows::RowBytes() const {
    // Any parameter below 1 gives zero bytes per row, which callers treat as unusable.
    if (Colors < 1 || BitsPerComponent < 1 || Columns < 1) {
        return 0;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(Colors) *
                               static_cast<std::uint64_t>(BitsPerComponent) *
                               static_cast<std::uint64_t>(Columns);
    // Bits are rounded up to whole bytes, with the product computed in 64 bits so it cannot
    // overflow. For example, 1 color at 1 bit over 10 columns gives 10 bits, which is 2 bytes.
    return static_cast<std::size_t>((bits + 7) / 8);
}

std::size_t TPixelRows::PixelBytes() const {
    const std::size_t bytes =
        static_cast<std::size_t>(Colors) * static_cast<std::size_t>(BitsPerComponent) / 8;
    // Pixels smaller than a byte still step one byte back for the left neighbour. For example, 1
    // color at 4 bits gives 0, which becomes 1, while 3 colors at 16 bits give 6.
    return bytes == 0 ? 1 : bytes;
}

TExactDecoding DecodeExactly(std::string_view stored, const TPDFFilterChain& chain,
                             std::size_t maxOutput) {
    TExactDecoding result;
    std::string data(stored);
    std::optional<TPixelRows> rows;
    for (const TPDFFilterStep& step : chain) {
        std::optional<std::string> decoded = DecodeStep(data, step, maxOutput, rows);
        if (!decoded) {
            // Filters after the first inexact step stay in place; DecodedSteps tells the caller
            // how many came off.
            break;
        }
        data = std::move(*decoded);
        result.Rows = rows;
        ++result.DecodedSteps;
    }
    // Data is set only when at least one filter came off, or when the chain is empty, in which
    // case it holds the stored bytes unchanged.
    if (result.DecodedSteps > 0 || chain.empty()) {
        result.Data = std::move(data);
    }
    return result;
}

std::optional<std::string> DecodeRunLengthExactly(std::string_view data, std::size_t maxOutput) {
    // A length byte of 128 ends the data, 0 to 127 copy that many plus one literal bytes, and 129
    // to 255 repeat the next byte 257 minus that many times; for example, 254 gives 3 copies.
    constexpr unsigned kEnd = 128;
    std::string out;
    std::size_t at = 0;
    while (at < data.size()) {
        const auto length = static_cast<unsigned char>(data[at++]);
        if (length == kEnd) {
            return out;
        }
        if (length < kEnd) {
            const std::size_t count = length + 1u;
            // A literal run cut short, or output that would pass maxOutput, is rejected.
            if (data.size() - at < count || out.size() + count > maxOutput) {
                return std::nullopt;
            }
            out.append(data.substr(at, count));
            at += count;
        } else {
            const std::size_t count = 257u - length;
            if (at >= data.size() || out.size() + count > maxOutput) {
                return std::nullopt;
            }
            out.append(count, data[at++]);
        }
    }
    // Data that runs out before the end marker is rejected.
    return std::nullopt;
}

std::string ApplyBestPngFilters(std::string_view pixels, const TPixelRows& rows) {
    const std::size_t rowBytes = rows.RowBytes();
    // Pixels that do not form whole rows give an empty result.
    if (rowBytes == 0 || pixels.size() % rowBytes != 0) {
        return {};
    }
    const std::size_t bpp = rows.PixelBytes();
    const std::size_t count = pixels.size() / rowBytes;
    std::string out;
    out.resize(count * (rowBytes + 1));
    std::array<std::string, 5> trial;
    for (auto& t : trial) {
        t.resize(rowBytes);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
    for (std::size_t r = 0; r < count; ++r) {
        const std::uint8_t* row = bytes + r * rowBytes;
        // The first row has no row above, so FilterRow takes the up neighbours as zero.
        const std::uint8_t* prev = r > 0 ? row - rowBytes : nullptr;
        std::uint8_t best = 0;
        std::uint64_t bestSum = 0;
        for (std::uint8_t filter = 0; filter <= kLastPngFilter; ++filter) {
            const std::uint64_t sum =
                FilterRow(row, prev, rowBytes, bpp, filter,
                          reinterpret_cast<std::uint8_t*>(trial[filter].data()));
            // Filter 0 seeds the comparison, and only a strictly smaller sum replaces it, so on a
            // tie the lower filter number wins.
            if (filter == 0 || sum < bestSum) {
                best = filter;
                bestSum = sum;
            }
        }
        char* target = out.data() + r * (rowBytes + 1);
        target[0] = static_cast<char>(best);
        trial[best].copy(target + 1, rowBytes);
    }
    return out;
}

} // namespace pdfcore
