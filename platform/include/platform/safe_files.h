#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// Which file a name leads to (device and inode, links followed): two names with equal
// identities are one file, however they are spelled.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file at `path`; nullopt when nothing can be reached there.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// Puts the complete file `work` in the place of `destination` so that readers of the
// destination see either the old file or the new one, never a part: `work` is flushed to
// disk and renamed onto the destination in one step. When the two lie on different file
// systems, the bytes go first to a new file in the destination's folder that has no name
// until it is complete (or, where the file system cannot do that, a new hidden file created
// exclusively), which is then renamed the same way. An existing destination keeps its
// permission bits. `work` is gone afterwards, moved or deleted. Throws EFileError naming the
// destination and the system's reason ("No space left on device", "File too large"); the old
// destination is then untouched.
void CommitWorkFile(const std::filesystem::path& work, const std::filesystem::path& destination);

// Like CommitWorkFile, but copies `source` and leaves it in place: the pass-through road.
void ReplaceWithCopy(const std::filesystem::path& source, const std::filesystem::path& destination);

// A private folder of one job for its temporary files, made with mkdtemp under `parent` and
// locked for as long as the object lives. The destructor removes it with everything in it, so
// it goes however the job ends short of the process being killed; RemoveAbandonedJobFolders
// takes care of that case at the next start.
class JobFolder {
public:
    // Throws EFileError when the folder cannot be made.
    explicit JobFolder(const std::filesystem::path& parent);
    ~JobFolder();
    JobFolder(const JobFolder&) = delete;
    JobFolder& operator=(const JobFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    int m_lock = -1;
};

// Removes the folders that JobFolder made under `parent` for processes that are gone: their
// lock is free. A folder is left alone while its lock is held, and for a minute after it was
// made when it has no lock yet (its job may be about to take it). Never throws.
void RemoveAbandonedJobFolders(const std::filesystem::path& parent) noexcept;

} // namespace platform
