/*
 * Implements a byte stream over a POSIX file descriptor. The constructor turns the UTF-16 path
 * into UTF-8 and the mode into open flags. Read and Write loop until the whole count is moved, and
 * the positioning calls use lseek, fstat and ftruncate on the same descriptor.
 */
#include "wide_file_stream.h"

#include "platform/text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pdfcore {

TBrisPDFWideFileStream::TBrisPDFWideFileStream(const std::u16string& path, std::uint32_t mode) {
    const std::string name = platform::Utf16ToUtf8(path);
    int flags = O_CLOEXEC;
    // kCreate is tested first because its low bits would otherwise read as the refused access 3.
    // For example, kReadWrite | kShareDenyWrite = 0x22 gives access 2 (O_RDWR) and sharing 2.
    if (mode == kCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        const std::uint32_t access = mode & 3;
        const std::uint32_t sharing = (mode >> 4) & 15;
        if (access == 3 || sharing > 4) {
            throw EFCreateError();
        }
        flags |= access == kRead ? O_RDONLY : access == kWrite ? O_WRONLY : O_RDWR;
    }
    do {
        m_fd = ::open(name.c_str(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        throw EFCreateError();
    }
    struct stat info {};
    // Opening a directory read-only can succeed, so it is refused here. The descriptor is closed
    // by hand because the destructor does not run when the constructor throws.
    if (::fstat(m_fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(m_fd);
        throw EFCreateError();
    }
}

TBrisPDFWideFileStream::~TBrisPDFWideFileStream() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::size_t TBrisPDFWideFileStream::Read(void* buffer, std::size_t count) {
    std::size_t done = 0;
    auto* bytes = static_cast<char*>(buffer);
    // Stops early only at end of file or on an error, and answers the bytes moved so far.
    while (done < count) {
        const ssize_t got = ::read(m_fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t TBrisPDFWideFileStream::Write(const void* buffer, std::size_t count) {
    std::size_t done = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t put = ::write(m_fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return done;
}

std::int64_t TBrisPDFWideFileStream::Seek(std::int64_t offset) {
    return static_cast<std::int64_t>(::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET));
}

std::int64_t TBrisPDFWideFileStream::Position() const {
    return static_cast<std::int64_t>(::lseek(m_fd, 0, SEEK_CUR));
}

std::int64_t TBrisPDFWideFileStream::Size() const {
    struct stat info {};
    return ::fstat(m_fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool TBrisPDFWideFileStream::SetSize(std::int64_t size) {
    // Seeking first leaves the position at the new end.
    if (size < 0 || Seek(size) != size) {
        return false;
    }
    return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

} // namespace pdfcore
