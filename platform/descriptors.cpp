/*
 * Owns a POSIX file descriptor and copies one descriptor's content into another with plain read
 * and write calls, retrying calls interrupted by a signal.
 */
#include "descriptors.h"

#include <cerrno>
#include <cstddef>
#include <unistd.h>
#include <vector>

namespace platform {

int Descriptor::Close() noexcept {
    if (m_fd < 0) {
        return 0;
    }
    const int result = ::close(m_fd);
    // The descriptor is given up even when close fails, so the destructor never closes it a second
    // time.
    m_fd = -1;
    return result == 0 ? 0 : errno;
}

int CopyDescriptor(int in, int out) {
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // write may take only part of the chunk, so this loops until all of it is out. The 1 MiB
        // buffer is refilled only after that.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += put;
        }
    }
}

} // namespace platform
