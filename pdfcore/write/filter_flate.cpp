#include "write/filter_flate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <stdexcept>

namespace pdfcore {

namespace {

TZlibAlloc g_zlibAlloc = nullptr;
TZlibFree g_zlibFree = nullptr;

// zlib counts bytes in 32-bit fields; longer buffers are handed over in pieces.
constexpr std::size_t kMaxZlibChunk = UINT_MAX;
constexpr std::size_t kInflateStep = 256;
constexpr int kWindowBits = 15; // zlib wrapper, 32 KB window
constexpr int kMemoryLevel = 8;

// Ends the zlib stream however the function is left.
using TZlibEnd = std::unique_ptr<z_stream, int (*)(z_streamp)>;

z_stream NewStream() {
    z_stream stream{};
    stream.zalloc = g_zlibAlloc;
    stream.zfree = g_zlibFree;
    stream.opaque = nullptr;
    return stream;
}

// Hands the next piece of input to zlib once it has used up the previous one.
class TZlibInput {
public:
    explicit TZlibInput(std::string_view data) : m_next(data.data()), m_remaining(data.size()) {}

    void Refill(z_stream& stream) {
        if (stream.avail_in == 0 && m_remaining > 0) {
            const std::size_t piece = std::min(m_remaining, kMaxZlibChunk);
            stream.next_in = const_cast<Bytef*>(AsFilterBytes(std::string_view(m_next, piece)));
            stream.avail_in = static_cast<uInt>(piece);
            m_next += piece;
            m_remaining -= piece;
        }
    }
    bool AllGiven(const z_stream& stream) const { return m_remaining == 0 && stream.avail_in == 0; }
    bool LastPieceGiven() const { return m_remaining == 0; }

private:
    const char* m_next;
    std::size_t m_remaining;
};

void MarkDamaged(TPDFDecodeContext* context) {
    if (context) {
        context->Damaged = true;
    }
}

} // namespace

int ZlibLevel(TPDFCompressionLevel level) {
    switch (level) {
    case TPDFCompressionLevel::None:
        return Z_NO_COMPRESSION;
    case TPDFCompressionLevel::Fastest:
        return Z_BEST_SPEED;
    case TPDFCompressionLevel::Maximum:
        return Z_BEST_COMPRESSION;
    case TPDFCompressionLevel::Default:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

void SetZlibAllocatorForTests(TZlibAlloc alloc, TZlibFree release) {
    g_zlibAlloc = alloc;
    g_zlibFree = release;
}

std::optional<std::string> DeflateBytes(std::string_view data, TPDFCompressionLevel level) {
    if (data.empty()) {
        return std::string();
    }
    z_stream stream = NewStream();
    if (deflateInit2(&stream, ZlibLevel(level), Z_DEFLATED, kWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    const TZlibEnd end(&stream, deflateEnd);
    try {
        // deflateBound is enough for the whole stream, so one deflate call normally finishes.
        std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
        std::size_t used = 0;
        TZlibInput input(data);
        for (;;) {
            input.Refill(stream);
            if (used == out.size()) {
                out.resize(out.size() * 2);
            }
            const std::size_t room = std::min(out.size() - used, kMaxZlibChunk);
            stream.next_out = AsFilterBytes(out.data() + used);
            stream.avail_out = static_cast<uInt>(room);
            const int flush = input.LastPieceGiven() ? Z_FINISH : Z_NO_FLUSH;
            const int result = deflate(&stream, flush);
            used += room - stream.avail_out;
            if (result == Z_STREAM_END) {
                break;
            }
            // Z_BUF_ERROR only means "no room left"; with room left it would loop forever.
            if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_out == 0)) {
                return std::nullopt;
            }
        }
        out.resize(used);
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

std::string InflateBytes(std::string_view data, TPDFDecodeContext* context) {
    if (data.empty()) {
        return std::string();
    }
    z_stream stream = NewStream();
    if (inflateInit(&stream) != Z_OK) {
        MarkDamaged(context);
        return std::string();
    }
    const TZlibEnd end(&stream, inflateEnd);
    // The first buffer is the input length rounded up to 256 bytes; it then doubles, so that
    // highly compressed data costs a logarithmic number of copies.
    const std::size_t initial = (data.size() / kInflateStep + 1) * kInflateStep;
    TPDFOutputBuffer out(context, initial);
    TZlibInput input(data);
    Bytef probe = 0;
    for (;;) {
        input.Refill(stream);
        // At the limit we still let zlib write one byte aside: if it has one, the stream is
        // longer than the limit; if it ends instead, the output is complete.
        const bool atLimit = out.Free() == 0 && out.GrowFree() == 0;
        const std::size_t room = atLimit ? 1 : std::min(out.Free(), kMaxZlibChunk);
        stream.next_out = atLimit ? &probe : AsFilterBytes(out.Data() + out.Size());
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = room - stream.avail_out;
        if (atLimit && produced > 0) {
            out.MarkLimitReached();
            break;
        }
        if (!atLimit) {
            out.Commit(produced);
        }
        if (result == Z_STREAM_END) {
            break;
        }
        if (result == Z_DATA_ERROR) {
            MarkDamaged(context);
            break;
        }
        if (result == Z_BUF_ERROR) {
            if (stream.avail_out == 0) {
                continue; // out of room only: grow and go on
            }
            MarkDamaged(context); // out of input before the end of the stream: truncated
            break;
        }
        if (result != Z_OK) {
            // Z_NEED_DICT, Z_MEM_ERROR, Z_STREAM_ERROR: nothing trustworthy was decoded.
            MarkDamaged(context);
            return std::string();
        }
        if (input.AllGiven(stream) && stream.avail_out > 0 && produced == 0) {
            MarkDamaged(context); // zlib wants input that does not exist
            break;
        }
    }
    return out.Take();
}

std::string InflatePredicted(std::string_view data, const TPDFFlateParms& parms,
                             TPDFDecodeContext* context) {
    return RemovePredictor(InflateBytes(data, context), parms);
}

} // namespace pdfcore
