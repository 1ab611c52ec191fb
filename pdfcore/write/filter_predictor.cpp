#include "write/filter_predictor.h"

#include "write/filter_output.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pdfcore {

namespace {

constexpr int kTiffPredictor = 2;
constexpr int kFirstPngPredictor = 10;
constexpr std::int64_t kMaxTiffBits = 16;

enum PngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Undoes one PNG row in place. `prev` is the previous undone row, or null for the first row.
void UndoPngRow(std::uint8_t* row, const std::uint8_t* prev, std::size_t length, std::size_t bpp,
                std::uint8_t filter) {
    switch (filter) {
    case Sub:
        for (std::size_t i = bpp; i < length; ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
        }
        break;
    case Up:
        if (prev) {
            for (std::size_t i = 0; i < length; ++i) {
                row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
            }
        }
        break;
    case Average:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = prev ? prev[i] : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + (left + up) / 2);
        }
        break;
    case Paeth:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = prev ? prev[i] : 0;
            const int upLeft = (prev && i >= bpp) ? prev[i - bpp] : 0;
            row[i] = static_cast<std::uint8_t>(row[i] + PngPaethPredictor(left, up, upLeft));
        }
        break;
    default: // None, and unknown types, leave the row as it is
        break;
    }
}

// The whole bytes holding a sample of `bits` (1..16) bits at bit offset `bitPos` of a row,
// most significant bit first, as one number; `shift` is where the sample ends in it. The
// sample lies wholly inside the row, so every byte touched belongs to the row.
struct TSampleWindow {
    std::size_t First;
    unsigned Bytes;
    unsigned Shift;
    std::uint32_t Value;
};

TSampleWindow ReadWindow(const std::uint8_t* row, std::size_t bitPos, unsigned bits) {
    const unsigned span = static_cast<unsigned>(bitPos & 7) + bits;
    TSampleWindow window{bitPos >> 3, (span + 7) / 8, 0, 0};
    window.Shift = window.Bytes * 8 - span;
    for (unsigned k = 0; k < window.Bytes; ++k) {
        window.Value = (window.Value << 8) | row[window.First + k];
    }
    return window;
}

std::uint32_t GetSample(const std::uint8_t* row, std::size_t bitPos, unsigned bits) {
    const TSampleWindow window = ReadWindow(row, bitPos, bits);
    return (window.Value >> window.Shift) & ((1u << bits) - 1);
}

void SetSample(std::uint8_t* row, std::size_t bitPos, unsigned bits, std::uint32_t value) {
    TSampleWindow window = ReadWindow(row, bitPos, bits);
    const std::uint32_t mask = ((1u << bits) - 1) << window.Shift;
    window.Value = (window.Value & ~mask) | ((value << window.Shift) & mask);
    for (unsigned k = window.Bytes; k-- > 0;) {
        row[window.First + k] = static_cast<std::uint8_t>(window.Value);
        window.Value >>= 8;
    }
}

// TIFF predictor 2: each sample is the difference to the same component one pixel to the left;
// the first pixel of a row is stored as it is. Padding bits at the row end stay untouched.
void UndoTiffRow(std::uint8_t* row, std::size_t samples, std::size_t colors, unsigned bits) {
    if (bits == 8) {
        for (std::size_t i = colors; i < samples; ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] + row[i - colors]);
        }
    } else if (bits == 16) {
        for (std::size_t i = colors; i < samples; ++i) {
            const unsigned value = ((row[2 * i] << 8) | row[2 * i + 1]) +
                                   ((row[2 * (i - colors)] << 8) | row[2 * (i - colors) + 1]);
            row[2 * i] = static_cast<std::uint8_t>(value >> 8);
            row[2 * i + 1] = static_cast<std::uint8_t>(value);
        }
    } else {
        const std::uint32_t mask = (1u << bits) - 1;
        for (std::size_t i = colors; i < samples; ++i) {
            const std::uint32_t value =
                GetSample(row, i * bits, bits) + GetSample(row, (i - colors) * bits, bits);
            SetSample(row, i * bits, bits, value & mask);
        }
    }
}

} // namespace

std::uint8_t PngPaethPredictor(int left, int up, int upLeft) {
    const int pa = std::abs(up - upLeft);
    const int pb = std::abs(left - upLeft);
    const int pc = std::abs(left + up - 2 * upLeft);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(left);
    }
    return static_cast<std::uint8_t>(pb <= pc ? up : upLeft);
}

std::string RemovePredictor(std::string data, const TPDFFlateParms& parms) {
    if (parms.Predictor < kTiffPredictor || parms.Colors <= 0 || parms.BitsPerComponent <= 0 ||
        parms.Columns <= 0) {
        return data;
    }
    const bool png = parms.Predictor >= kFirstPngPredictor;
    const std::uint64_t pixelBits = static_cast<std::uint64_t>(parms.Colors) *
                                    static_cast<std::uint64_t>(parms.BitsPerComponent);
    const std::uint64_t availableBits = static_cast<std::uint64_t>(data.size()) * 8;
    const std::uint64_t columns = static_cast<std::uint64_t>(parms.Columns);
    // A row longer than the data cannot be complete; checking before multiplying also keeps
    // the row size from overflowing for absurd parameters.
    if (pixelBits > availableBits || columns > availableBits / pixelBits) {
        return std::string();
    }
    const std::size_t rowLength = static_cast<std::size_t>((pixelBits * columns + 7) / 8);
    const std::size_t stride = rowLength + (png ? 1 : 0);
    const std::size_t rows = data.size() / stride;
    // PNG's "bytes per pixel" rounds up, at least 1: 3 colours of 4 bits give 2.
    const std::size_t bpp = static_cast<std::size_t>((pixelBits + 7) / 8);
    const std::size_t samples =
        static_cast<std::size_t>(columns) * static_cast<std::size_t>(parms.Colors);

    std::uint8_t* bytes = AsFilterBytes(data.data());
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* row = bytes + r * rowLength;
        const std::uint8_t* prev = r > 0 ? row - rowLength : nullptr;
        if (png) {
            // Rows move down over the type bytes already consumed; the source always lies
            // at or after the destination, so earlier rows are never overwritten.
            const std::uint8_t filter = bytes[r * stride];
            std::memmove(row, bytes + r * stride + 1, rowLength);
            UndoPngRow(row, prev, rowLength, bpp, filter);
        } else if (parms.Predictor == kTiffPredictor && parms.BitsPerComponent <= kMaxTiffBits) {
            UndoTiffRow(row, samples, static_cast<std::size_t>(parms.Colors),
                        static_cast<unsigned>(parms.BitsPerComponent));
        }
    }
    data.resize(rows * rowLength);
    return data;
}

} // namespace pdfcore
