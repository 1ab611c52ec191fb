/*
 * Decodes Flate and RunLength data and encodes Flate data, using zlib for Flate. The decoders
 * return nullopt on damaged or truncated input instead of partial output, and DeflateData throws
 * when zlib rejects the level.
 */
#include "testsupport/simple_filters.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

namespace testsupport {

std::optional<std::string> InflateData(std::string_view data) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::array<char, 1 << 15> buffer{};
    int status = Z_OK;
    // Output arrives in 32 KiB chunks; the loop ends at Z_STREAM_END or at any status other than
    // Z_OK, and only Z_STREAM_END yields a result.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            break; // the data ends without the stream's end marker
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
}

// A length byte n below 128 copies the next n + 1 bytes, n above 128 repeats the next byte 257 - n
// times, and 128 ends the data: \x05potato gives potato and \xFE a gives aaa. Data that simply
// runs out also ends it.
std::optional<std::string> RunLengthDecodeData(std::string_view data) {
    std::string out;
    std::size_t i = 0;
    while (i < data.size()) {
        const auto length = static_cast<unsigned char>(data[i++]);
        if (length == 128) {
            return out; // end of data
        }
        if (length < 128) {
            const std::size_t count = length + 1U;
            if (i + count > data.size()) {
                return std::nullopt;
            }
            out.append(data.substr(i, count));
            i += count;
        } else {
            if (i >= data.size()) {
                return std::nullopt;
            }
            out.append(257U - length, data[i++]);
        }
    }
    return out;
}

std::string DeflateData(std::string_view data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  level) != Z_OK) {
        throw std::runtime_error("zlib cannot compress at level " + std::to_string(level));
    }
    out.resize(size);
    return out;
}

} // namespace testsupport
