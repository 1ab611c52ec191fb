/*
 * File and folder helpers for the platform layer, built on std::filesystem and POSIX calls.
 * Failures either throw EFileError with a quoted path and the system message, or come back as
 * false, nullopt or a problem text, depending on the function. SamePath compares files by identity
 * where both exist and by normalised absolute path otherwise; CopyFileReplacing uses it first so a
 * file is never truncated onto itself. DocumentsFolder reads the XDG user-dirs file and falls back
 * to ~/Documents.
 */
#include "platform/files.h"

#include "descriptors.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const std::error_code& ec) {
    throw EFileError(what + ": " + ec.message());
}

fs::path Normalised(const fs::path& path) {
    std::error_code ec;
    // When the absolute form cannot be built, the path is normalised as given.
    fs::path full = fs::absolute(path, ec);
    if (ec) {
        full = path;
    }
    full = full.lexically_normal();
    // "a/b/" and "a/b" name the same thing; lexically_normal keeps the empty last element.
    if (full.has_relative_path() && full.filename().empty()) {
        full = full.parent_path();
    }
    return full;
}

// Reads XDG_DOCUMENTS_DIR from a user-dirs.dirs file. Its values are "$HOME/..." or absolute.
std::optional<fs::path> DocumentsFromUserDirs(const fs::path& file, const fs::path& home) {
    // A missing file yields no lines and so nullopt. The first key line with a usable value wins,
    // and relative values are skipped.
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        const std::string homeVar = "$HOME";
        if (value.compare(0, homeVar.size(), homeVar) == 0) {
            // For example, with home "/home/u" and the line XDG_DOCUMENTS_DIR="$HOME/Docs/", the
            // quotes are stripped and the result is "/home/u/Docs".
            return fs::path(WithoutTrailingSeparator(home.string() + value.substr(homeVar.size())));
        }
        if (!value.empty() && value.front() == '/') {
            return fs::path(WithoutTrailingSeparator(value));
        }
    }
    return std::nullopt;
}

} // namespace

std::string QuotedPath(const fs::path& path) {
    return "\"" + DisplayText(path.string()) + "\"";
}

// Returns an empty string when the path is a readable regular file, and otherwise a short reason.
// ELOOP, and a dangling link (ENOENT while lstat still finds a link), get their own wording.
std::string SourceFileProblem(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ELOOP) {
            return "a link loop";
        }
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return "a link that leads nowhere";
        }
        return std::error_code(error, std::generic_category()).message();
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    // Opening proves read permission. O_NONBLOCK keeps the test from waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::error_code(errno, std::generic_category()).message();
    }
    ::close(fd);
    return {};
}

bool FileExists(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // Errors count as absent. A link that leads nowhere is therefore false, while a link to a file
    // is true.
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool FolderExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

void CopyFileReplacing(const fs::path& from, const fs::path& to) {
    // Opening the target with O_TRUNC would empty the source when both name the same file.
    if (SamePath(from, to)) {
        return;
    }
    const Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.Get() < 0) {
        Fail("Cannot read " + QuotedPath(from), std::error_code(errno, std::generic_category()));
    }
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.Get() < 0) {
        Fail("Cannot write " + QuotedPath(to), std::error_code(errno, std::generic_category()));
    }
    int error = CopyDescriptor(in.Get(), out.Get());
    // Closing can report a write error that was delayed, but it is used only when the copy itself
    // succeeded.
    const int closing = out.Close();
    if (error == 0) {
        error = closing;
    }
    if (error != 0) {
        Fail("Cannot write " + QuotedPath(to), std::error_code(error, std::generic_category()));
    }
}

bool DeleteFileIfExists(const fs::path& path) noexcept {
    std::error_code ec;
    // symlink_status lets a link to a folder be removed as a link, while a real folder is refused.
    // A path that does not exist ends with no error, so the result is true.
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        return false;
    }
    fs::remove(path, ec);
    return !ec;
}

void MoveFileReplacing(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // rename replaces an existing target but does not cross file systems, so such a move throws.
    fs::rename(from, to, ec);
    if (ec) {
        Fail("Cannot move " + QuotedPath(from) + " onto " + QuotedPath(to), ec);
    }
}

void CreateFolderLevels(const fs::path& folder) {
    // An empty path is skipped rather than reported as an error.
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        Fail("Cannot create the folder " + QuotedPath(folder), ec);
    }
}

fs::path TempFolder() {
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec) {
        folder = "/tmp";
    }
    return WithoutTrailingSeparator(folder.string());
}

fs::path DocumentsFolder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        throw EFileError("Could not determine My Documents path");
    }
    const fs::path homePath = WithoutTrailingSeparator(home);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when it is absolute.
    const fs::path configFolder =
        config != nullptr && *config == '/' ? fs::path(config) : homePath / ".config";
    if (auto documents = DocumentsFromUserDirs(configFolder / "user-dirs.dirs", homePath)) {
        return *documents;
    }
    return homePath / "Documents";
}

std::int64_t FileSize(const fs::path& path) {
    const std::string what = "Cannot read the size of " + QuotedPath(path);
    // Size and type come from the same open descriptor through fstat and lseek.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Fail(what, std::error_code(errno, std::generic_category()));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(what, std::error_code(error, std::generic_category()));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode)) {
            Fail(what, std::error_code(EISDIR, std::generic_category()));
        }
        throw EFileError(what + ": not a regular file");
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    // errno is saved before close can change it.
    const int error = errno;
    ::close(fd);
    if (end < 0) {
        Fail(what, std::error_code(error, std::generic_category()));
    }
    return static_cast<std::int64_t>(end);
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
    std::error_code ec;
    // A folder is turned away before any stream is opened on it.
    if (fs::is_directory(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    in.seekg(0);
    std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The string is cut to what was actually read, in case the file shrank after its size was
    // taken.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A file that grew since its size was taken (or reports none, like /proc files) is read
    // to its end.
    in.clear();
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

bool SamePath(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        // equivalent compares the files themselves, so links and different spellings of one file
        // match. When either path is missing or the check errs, the two normalised paths are
        // compared as text.
        const bool same = fs::equivalent(a, b, ec);
        if (!ec) {
            return same;
        }
    }
    return Normalised(a) == Normalised(b);
}

std::string WithoutTrailingSeparator(const std::string& path) {
    std::string text = path;
    // A lone "/" is kept, so "//" becomes "/".
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

} // namespace platform
