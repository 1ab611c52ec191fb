/*
 * Writes a file through a counting stream buffer: the ostream feeds Limit, which passes bytes to
 * the ofstream's buffer until its budget is spent.
 */
#include "app/job/capped_file.h"

#include <filesystem>

namespace app {

// Members are built in declaration order, so the file exists before Limit wraps its buffer, and
// Limit before the stream writes into it.
CappedFile::CappedFile(const std::string& path, std::int64_t maxBytes)
    : m_file(std::filesystem::path(path), std::ios::binary | std::ios::trunc),
      m_limit(*m_file.rdbuf(), maxBytes), m_stream(&m_limit) {}

bool CappedFile::Close() {
    m_stream.flush();
    m_file.close();
    return !m_limit.Exceeded() && m_stream.good() && !m_file.fail();
}

std::streamsize CappedFile::Limit::xsputn(const char* bytes, std::streamsize count) {
    // A write that would overrun is refused whole and sets the flag for good, so later writes fail
    // too.
    if (m_exceeded || count > m_left) {
        m_exceeded = true;
        return 0;
    }
    const std::streamsize written = m_target.sputn(bytes, count);
    m_left -= written;
    return written;
}

CappedFile::Limit::int_type CappedFile::Limit::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

} // namespace app
