#include "filters/flate.h"

#include <algorithm>

#include <zlib.h>

#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

// The decoder reads zlib's output in chunks of this size.
constexpr std::size_t kInflateChunk = 10240;

const unsigned char* AsBytes(std::string_view data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

std::string ZlibMessage(const z_stream& stream, int code) {
    return stream.msg != nullptr ? std::string(stream.msg) : "zlib error " + std::to_string(code);
}

int ZlibLevel(int level) {
    switch (level) {
    case kLevelNone:
        return Z_NO_COMPRESSION;
    case kLevelFastest:
        return Z_BEST_SPEED;
    case kLevelDefault:
        return Z_DEFAULT_COMPRESSION;
    case kLevelMaximum:
        return Z_BEST_COMPRESSION;
    default:
        throw EZCompressionError(FormatMessage("Invalid compression level (%d)", level));
    }
}

// Ends the zlib stream on every way out of the caller.
struct InflateGuard {
    z_stream& Stream;
    ~InflateGuard() { inflateEnd(&Stream); }
};
struct DeflateGuard {
    z_stream& Stream;
    ~DeflateGuard() { deflateEnd(&Stream); }
};

// zlib counts bytes in 32 bits; we hand it data in pieces of at most 1 GiB.
constexpr std::size_t kMaxZlibPiece = std::size_t{1} << 30;

// Moves the next piece of `rest` into the stream's input once the previous one is used up.
void FeedInput(z_stream& stream, std::string_view& rest) {
    if (stream.avail_in == 0 && !rest.empty()) {
        const std::size_t piece = std::min(rest.size(), kMaxZlibPiece);
        stream.next_in = const_cast<Bytef*>(AsBytes(rest));
        stream.avail_in = static_cast<uInt>(piece);
        rest.remove_prefix(piece);
    }
}

} // namespace

std::string TkvFlateFilter::DecodeString(std::string_view data) {
    z_stream stream{};
    int code = inflateInit(&stream);
    if (code != Z_OK) {
        throw EZDecompressionError("Flate decoder could not start: " + ZlibMessage(stream, code));
    }
    InflateGuard guard{stream};
    std::string out;
    for (;;) {
        FeedInput(stream, data);
        const std::size_t start = out.size();
        out.resize(start + kInflateChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
        stream.avail_out = static_cast<uInt>(kInflateChunk);
        code = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = kInflateChunk - stream.avail_out;
        out.resize(start + produced);
        // The buffer runs at most one chunk past the limit before we stop.
        CheckDecodedSize(out.size());
        if (code == Z_STREAM_END) {
            break;
        }
        if (code == Z_OK || code == Z_BUF_ERROR) {
            if (produced < kInflateChunk && stream.avail_in == 0 && data.empty()) {
                // The input ended before the end of the zlib stream: a truncated stream
                // keeps what it held.
                break;
            }
            continue;
        }
        throw EZDecompressionError("Flate data error: " + ZlibMessage(stream, code));
    }
    return out;
}

std::unique_ptr<TkvMemoryStream> TkvFlateFilter::DecodeStream(std::istream& source) {
    return MakeMemoryStream(DecodeString(ReadWholeStream(source)));
}

std::string TkvFlateFilter::EncodeStringLevel(std::string_view data, int level) {
    z_stream stream{};
    int code = deflateInit2(&stream, ZlibLevel(level), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) {
        throw EZCompressionError("Flate encoder could not start: " + ZlibMessage(stream, code));
    }
    DeflateGuard guard{stream};
    std::string out;
    out.reserve(deflateBound(&stream, static_cast<uLong>(data.size())));
    do {
        FeedInput(stream, data);
        const int flush = (stream.avail_in == 0 && data.empty()) ? Z_FINISH : Z_NO_FLUSH;
        const std::size_t start = out.size();
        const std::size_t room =
            std::min(kMaxZlibPiece, std::max<std::size_t>(kInflateChunk, out.capacity() - start));
        out.resize(start + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
        stream.avail_out = static_cast<uInt>(room);
        code = deflate(&stream, flush);
        out.resize(start + room - stream.avail_out);
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
            throw EZCompressionError("Flate compression failed: " + ZlibMessage(stream, code));
        }
    } while (code != Z_STREAM_END);
    return out;
}

std::unique_ptr<TkvMemoryStream> TkvFlateFilter::EncodeStreamLevel(std::istream& source,
                                                                   int level) {
    return MakeMemoryStream(EncodeStringLevel(ReadWholeStream(source), level));
}

} // namespace pdfalt
