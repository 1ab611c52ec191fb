#include "instance_block.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace app {
namespace {

constexpr std::size_t kBlockSize = 8;
// Room for "/", the kept end of the name, "-" and 16 hex digits within NAME_MAX (255).
constexpr std::size_t kMaxNameLength = 200;
// Each retry follows a copy that removed the block between our open and our lock; a few are
// plenty, and the bound keeps a pathological race from spinning.
constexpr int kOpenAttempts = 8;

[[noreturn]] void ThrowSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// FNV-1a, stable across builds, so two runs of the same program agree on the name.
std::uint64_t StableHash(const std::string& text) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// True while the name still leads to the object behind `fd`: a copy that was the last one
// may have removed it between our shm_open and our lock.
bool StillLinked(int fd, const std::string& name) {
    const int probe = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    struct stat ours {};
    struct stat named {};
    const bool same = fstat(fd, &ours) == 0 && fstat(probe, &named) == 0 &&
                      ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
    close(probe);
    return same;
}

} // namespace

std::string InstanceBlock::NameForPath(const std::string& executablePath) {
    std::string name;
    for (const char c : executablePath) {
        if (c != '/') {
            name += c;
        }
    }
    if (name.size() > kMaxNameLength) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::uint64_t hash = StableHash(executablePath);
        std::string suffix(16, '0');
        for (int i = 15; i >= 0; --i, hash >>= 4) {
            suffix[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
        }
        name = name.substr(name.size() - (kMaxNameLength - 17)) + "-" + suffix;
    }
    return "/" + name;
}

InstanceBlock::InstanceBlock(const std::string& name) : m_name(name) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            ThrowSystemError("Cannot open the instance block " + m_name);
        }
        auto fail = [fd, this](const char* what) {
            const int error = errno;
            close(fd);
            errno = error;
            ThrowSystemError(what + m_name);
        };
        // Nobody else holding a lock means no live copy has the block open.
        const bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!alone && errno != EWOULDBLOCK) {
            fail("Cannot lock the instance block ");
        }
        void* view = MAP_FAILED;
        if (alone) {
            if (ftruncate(fd, kBlockSize) != 0) {
                fail("Cannot size the instance block ");
            }
            view = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (view == MAP_FAILED) {
                fail("Cannot map the instance block ");
            }
            // Left behind by copies that ended without cleaning up: start afresh, while we
            // still hold the block alone.
            std::memset(view, 0, kBlockSize);
        }
        // Waits only while a copy that is ending holds its exclusive lock to remove the block.
        struct stat status {};
        if (flock(fd, LOCK_SH) != 0 || !StillLinked(fd, m_name) || fstat(fd, &status) != 0 ||
            status.st_size < static_cast<off_t>(kBlockSize)) {
            if (view != MAP_FAILED) {
                munmap(view, kBlockSize);
            }
            close(fd);
            continue;
        }
        if (view == MAP_FAILED) {
            view = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (view == MAP_FAILED) {
                fail("Cannot map the instance block ");
            }
        }
        m_fd = fd;
        m_view = view;
        m_createdNew = alone;
        return;
    }
    errno = EAGAIN;
    ThrowSystemError("Cannot open the instance block " + m_name);
}

InstanceBlock::~InstanceBlock() {
    if (m_view != nullptr) {
        munmap(m_view, kBlockSize);
    }
    if (m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        // The last copy removes the name, so no block outlives the program.
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            shm_unlink(m_name.c_str());
        }
        close(m_fd);
    }
}

std::int32_t InstanceBlock::WindowToken() const {
    std::int32_t token = 0;
    std::memcpy(&token, m_view, sizeof token);
    return token;
}

void InstanceBlock::SetWindowToken(std::int32_t token) {
    std::memcpy(m_view, &token, sizeof token);
}

std::int32_t InstanceBlock::Count() const {
    std::int32_t count = 0;
    std::memcpy(&count, static_cast<const char*>(m_view) + 4, sizeof count);
    return count;
}

void InstanceBlock::SetCount(std::int32_t count) {
    std::memcpy(static_cast<char*>(m_view) + 4, &count, sizeof count);
}

} // namespace app
