#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>

namespace app {

// A file written through a std::ostream that refuses to grow past `maxBytes`: the write that
// would pass the limit fails, and the stream with it, so a writer that checks its stream
// gives up there instead of filling the disk with a file nobody will use.
class CappedFile {
public:
    CappedFile(const std::string& path, std::int64_t maxBytes);
    CappedFile(const CappedFile&) = delete;
    CappedFile& operator=(const CappedFile&) = delete;

    bool IsOpen() const { return m_file.is_open(); }
    std::ostream& Stream() { return m_stream; }
    // Flushes and closes the file; true when every write went to it within the limit.
    bool Close();

private:
    class Limit final : public std::streambuf {
    public:
        Limit(std::streambuf& target, std::int64_t maxBytes) : m_target(target), m_left(maxBytes) {}
        bool Exceeded() const { return m_exceeded; }

    protected:
        std::streamsize xsputn(const char* bytes, std::streamsize count) override;
        int_type overflow(int_type c) override;
        int sync() override { return m_target.pubsync(); }

    private:
        std::streambuf& m_target;
        std::int64_t m_left;
        bool m_exceeded = false;
    };

    std::ofstream m_file;
    Limit m_limit;
    std::ostream m_stream;
};

} // namespace app
