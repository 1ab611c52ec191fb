#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One PDF file found by a folder scan.
struct ScanEntry {
    std::string FileName;  // name with extension, "Report.PDF"
    std::string Extension; // extension without the dot, letter case as on disk, "PDF"
    std::string Folder;    // containing folder without a trailing separator

    std::filesystem::path Path() const { return std::filesystem::path(Folder) / FileName; }
};

// Hooks a scan calls while it runs, so a caller can show where it is and let its user
// interface breathe. Either may be empty.
struct ScanObserver {
    // Called for each folder after its subfolders and before its own files, with the folder
    // path followed by "/".
    std::function<void(const std::string& folder)> FolderReached;
    // Called for each entry as it is added.
    std::function<void(const ScanEntry& entry)> EntryFound;
    // Called for each "*.pdf" name that is not listed and for each folder that cannot be
    // read, with its path and the reason (SourceFileProblem's words, or the system's).
    std::function<void(const std::string& path, const std::string& reason)> EntryLeft;
};

// Every file whose name ends in ".pdf" in any letter case under `folder`, depth first: each
// folder's subfolders (recursively) come before its own files, and both are taken in byte
// order of their names. Only names that lead to a regular file that opens for reading are
// listed (links to such files included); any other "*.pdf" name (a FIFO, a device, a
// folder, a dangling link, a link loop, an unreadable file) goes to EntryLeft. Symbolic
// links to folders are not followed, so a link back to a parent cannot make the scan
// endless. A folder that cannot be read contributes nothing but an EntryLeft call. A missing
// top folder gives an empty list.
std::vector<ScanEntry> ScanFolder(const std::filesystem::path& folder,
                                  const ScanObserver& observer = {});

} // namespace platform
