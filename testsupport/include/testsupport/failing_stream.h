#pragma once

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace testsupport {

// An output stream that takes the first `limit` bytes written to it and refuses every byte
// after them, as a full disk or a closed pipe does: the write that crosses the limit stores
// what still fits and the stream goes bad. Both libraries' writers take a std::ostream, so
// this one sink reaches their write-failure paths without touching the disk.
class FailingStream : public std::ostream {
public:
    explicit FailingStream(std::size_t limit) : std::ostream(nullptr), m_buffer(limit) {
        rdbuf(&m_buffer);
    }
    FailingStream(const FailingStream&) = delete;
    FailingStream& operator=(const FailingStream&) = delete;

    // The bytes accepted before the failure, at most `limit` of them.
    const std::string& Taken() const { return m_buffer.Taken; }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::size_t limit) : m_limit(limit) {}
        std::string Taken;

    protected:
        std::streamsize xsputn(const char* data, std::streamsize count) override {
            const auto room = static_cast<std::streamsize>(m_limit - Taken.size());
            const std::streamsize n = std::min(room, count);
            Taken.append(data, static_cast<std::size_t>(n));
            return n;
        }
        int_type overflow(int_type c) override {
            if (Taken.size() >= m_limit || traits_type::eq_int_type(c, traits_type::eof())) {
                return traits_type::eof();
            }
            Taken += traits_type::to_char_type(c);
            return c;
        }

    private:
        std::size_t m_limit;
    };

    Buffer m_buffer;
};

// A place where a save's output breaks off: the sink takes `limit` bytes.
struct FailurePoint {
    const char* name;
    std::size_t limit;
};

// The places worth breaking a save at, given what a save that succeeded wrote: before the
// first byte, after 100 bytes, inside the first stream's data and at the very last byte.
inline std::vector<FailurePoint> FailurePoints(const std::string& output) {
    const std::size_t stream = output.find("stream");
    return {
        {"nothing_written", 0},
        {"early_in_the_body", std::min<std::size_t>(100, output.size())},
        {"inside_the_first_stream", stream == std::string::npos ? 0 : stream + 16},
        {"last_byte_refused", output.empty() ? 0 : output.size() - 1},
    };
}

} // namespace testsupport
