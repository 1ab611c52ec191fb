#include "platform/safe_files.h"

#include "descriptors.h"
#include "platform/files.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr const char* kJobFolderPrefix = "uzeredidiz-job-";
constexpr const char* kLockName = ".lock";
// A job takes its lock right after making its folder; a folder without a lock that is this
// old belongs to a job killed in between.
constexpr std::chrono::seconds kUnlockedFolderGrace{60};
// Drawing another hidden name after a clash; a few hundred clashes mean something else is
// wrong with the folder.
constexpr int kNameAttempts = 200;

[[noreturn]] void Fail(const std::string& what, int error) {
    throw EFileError(what + ": " + std::error_code(error, std::generic_category()).message());
}

std::string CannotWrite(const fs::path& destination) {
    return "Cannot write " + QuotedPath(destination);
}

fs::path FolderOf(const fs::path& file) {
    const fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// A hidden name in `folder` that no file had when it was drawn. The drawing is this file's
// own, so that a test's fixed random source cannot make it repeat.
fs::path HiddenName(const fs::path& folder) {
    static std::mt19937_64 engine{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = ".uzeredidiz-";
    for (int i = 0; i < 12; ++i) {
        name += kDigits[engine() % (sizeof(kDigits) - 1)];
    }
    return folder / (name + ".part");
}

// The permission bits of an existing destination, which its replacement keeps.
void KeepPermissions(int fd, const fs::path& destination) {
    struct stat old {};
    if (::stat(destination.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
    }
}

void SyncFolder(const fs::path& folder) noexcept {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) {
        ::fsync(fd.Get());
    }
}

// Renames a complete, flushed file onto the destination; the file is deleted when that fails.
void RenameOnto(const fs::path& from, const fs::path& destination) {
    if (::rename(from.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(from.c_str());
        Fail(CannotWrite(destination), error);
    }
    SyncFolder(FolderOf(destination));
}

// Opens a new file for the copy in the destination's folder: an unnamed one where the file
// system allows it, so that a kill leaves nothing behind; else a hidden one, created
// exclusively. `named` is empty for an unnamed file.
int OpenCopyTarget(const fs::path& destination, fs::path& named) {
    const fs::path folder = FolderOf(destination);
    named.clear();
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        return unnamed;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        Fail(CannotWrite(destination), errno);
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path candidate = HiddenName(folder);
        const int fd =
            ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            named = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            Fail(CannotWrite(destination), errno);
        }
    }
    Fail(CannotWrite(destination), EEXIST);
}

// Gives a complete unnamed file a hidden name beside the destination.
void NameUnnamed(int fd, const fs::path& destination, fs::path& named) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path candidate = HiddenName(FolderOf(destination));
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            named = candidate;
            return;
        }
        if (errno != EEXIST) {
            Fail(CannotWrite(destination), errno);
        }
    }
    Fail(CannotWrite(destination), EEXIST);
}

// Copies the open file `in` beside the destination and renames the copy onto it.
void CopyOnto(int in, const fs::path& destination) {
    fs::path named;
    Descriptor out(OpenCopyTarget(destination, named));
    // A hidden file that is not complete must not stay behind.
    const auto fail = [&](int error) {
        out.Close();
        if (!named.empty()) {
            ::unlink(named.c_str());
        }
        Fail(CannotWrite(destination), error);
    };
    if (const int error = CopyDescriptor(in, out.Get()); error != 0) {
        fail(error);
    }
    KeepPermissions(out.Get(), destination);
    if (::fsync(out.Get()) != 0) {
        fail(errno);
    }
    if (named.empty()) {
        NameUnnamed(out.Get(), destination, named);
    }
    out.Close();
    RenameOnto(named, destination);
}

} // namespace

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

void CommitWorkFile(const fs::path& work, const fs::path& destination) {
    const Descriptor fd(::open(work.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        Fail(CannotWrite(destination), errno);
    }
    if (::fsync(fd.Get()) != 0) {
        Fail(CannotWrite(destination), errno);
    }
    KeepPermissions(fd.Get(), destination);
    if (::rename(work.c_str(), destination.c_str()) == 0) {
        SyncFolder(FolderOf(destination));
        return;
    }
    if (errno != EXDEV) {
        Fail(CannotWrite(destination), errno);
    }
    CopyOnto(fd.Get(), destination);
    ::unlink(work.c_str());
}

void ReplaceWithCopy(const fs::path& source, const fs::path& destination) {
    if (SamePath(source, destination)) {
        return;
    }
    const Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.Get() < 0) {
        Fail("Cannot read " + QuotedPath(source), errno);
    }
    CopyOnto(in.Get(), destination);
}

JobFolder::JobFolder(const fs::path& parent) {
    std::string pattern = (parent / (std::string(kJobFolderPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        Fail("Cannot create a temporary folder in " + QuotedPath(parent), errno);
    }
    m_path = pattern;
    m_lock = ::open((m_path / kLockName).c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
        if (m_lock >= 0) {
            ::close(m_lock);
        }
        Fail("Cannot lock the temporary folder " + QuotedPath(m_path), error);
    }
}

JobFolder::~JobFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
    // The lock goes last, so that no other job takes the folder for abandoned while it is
    // being emptied.
    ::close(m_lock);
}

void RemoveAbandonedJobFolders(const fs::path& parent) noexcept {
    std::error_code ec;
    const std::string prefix = kJobFolderPrefix;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        if (folder.filename().string().rfind(prefix, 0) != 0) {
            continue;
        }
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        const Descriptor lock(
            ::open((folder / kLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        bool abandoned = false;
        if (lock.Get() >= 0) {
            abandoned = ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0;
        } else if (errno == ENOENT) {
            const auto made = std::chrono::system_clock::from_time_t(info.st_mtime);
            abandoned = std::chrono::system_clock::now() - made > kUnlockedFolderGrace;
        }
        if (abandoned) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }
}

} // namespace platform
