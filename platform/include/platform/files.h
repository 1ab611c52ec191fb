#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// A file-system operation that could not be done. The message names the path and the
// system's reason, for example: Cannot read the size of "/tmp/a.pdf": No such file or directory.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The path in double quotes, shown readably (DisplayText), for messages.
std::string QuotedPath(const std::filesystem::path& path);

// Why the path cannot be a source file: empty when it leads to a regular file that can be
// opened for reading; otherwise "a link that leads nowhere", "a link loop", "not a regular
// file" or the system's reason ("Permission denied"). Never blocks, even on a FIFO.
std::string SourceFileProblem(const std::filesystem::path& path);

// True when a file (anything but a folder) exists at the path; symbolic links are followed.
bool FileExists(const std::filesystem::path& path);

// True when a folder exists at the path.
bool FolderExists(const std::filesystem::path& path);

// Copies a file's bytes onto `to`, replacing an existing file in place; meant for the job's
// own work files (ReplaceWithCopy replaces a user's file). Copying a file onto itself
// (SamePath) changes nothing. Throws EFileError naming the file and the system's reason when
// the copy fails; `to` may then be left partly written.
void CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a file. Returns true when no file is left at the path (also when there was none);
// never throws, so it is safe in clean-up code.
bool DeleteFileIfExists(const std::filesystem::path& path) noexcept;

// Moves `from` onto `to` with one rename: an existing `to` is replaced atomically, so readers
// see either the old or the new file and the old one is never deleted first. Both paths must
// lie on the same file system (a working file beside its destination). Throws EFileError.
void MoveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates every missing level of a folder path from the root down, leaving existing levels
// alone. Throws EFileError when a level cannot be created.
void CreateFolderLevels(const std::filesystem::path& folder);

// The system's temporary folder (TMPDIR, else /tmp), without a trailing separator.
std::filesystem::path TempFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR from the user-dirs.dirs file of the XDG
// configuration folder, else $HOME/Documents. Throws EFileError with the text
// "Could not determine My Documents path" when HOME is not set.
std::filesystem::path DocumentsFolder();

// Size in bytes of a file, read through a read-only open. Throws EFileError when the file
// cannot be opened (missing, unreadable) or is not a regular file (a folder, a FIFO, a
// device); a FIFO never makes it wait.
std::int64_t FileSize(const std::filesystem::path& path);

// The whole file, read at its size in one piece; nullopt when it cannot be opened (missing,
// unreadable, a folder).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// True when two paths name the same file: when both exist, whether they are the same file
// (links included); otherwise whether their absolute, normalised forms are equal. Letter
// case always counts, since two names differing only in case are two files here.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b);

// The path as text without trailing separators ("/" itself stays "/").
std::string WithoutTrailingSeparator(const std::string& path);

} // namespace platform
