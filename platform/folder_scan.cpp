/*
 * Walks a folder tree depth-first and collects every file whose name ends in ".pdf" in any letter
 * case, reporting progress through the optional observer callbacks. Within each folder, its
 * subfolders are scanned first in sorted order, then FolderReached is called, then its own files
 * follow in sorted order. Entries from deeper folders therefore come before a folder's own files.
 * Links to folders are not followed, and files that fail SourceFileProblem are reported through
 * EntryLeft and left out.
 */
#include "platform/folder_scan.h"

#include "platform/files.h"

#include <algorithm>

namespace platform {
namespace fs = std::filesystem;

namespace {

bool HasPdfExtension(const std::string& name) {
    static constexpr char kSuffix[] = ".pdf";
    constexpr std::size_t kLength = sizeof(kSuffix) - 1;
    if (name.size() < kLength) {
        return false;
    }
    for (std::size_t i = 0; i < kLength; ++i) {
        char c = name[name.size() - kLength + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kSuffix[i]) {
            return false;
        }
    }
    return true;
}

void ScanInto(const std::string& folder, const ScanObserver& observer,
              std::vector<ScanEntry>& entries) {
    std::vector<std::string> subfolders;
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statusError;
        // A link to a folder lands in the file branch and is kept only if its name ends in ".pdf",
        // after which SourceFileProblem rejects it as not a regular file.
        if (it->is_directory(statusError) && !it->is_symlink(statusError)) {
            subfolders.push_back(name);
        } else if (HasPdfExtension(name)) {
            files.push_back(name);
        }
    }
    // A folder that does not exist is left out without a report.
    if (ec && ec != std::errc::no_such_file_or_directory && observer.EntryLeft) {
        observer.EntryLeft(folder, ec.message());
    }
    std::sort(subfolders.begin(), subfolders.end());
    std::sort(files.begin(), files.end());

    // Keeps the root from becoming "//".
    const std::string prefix = folder == "/" ? folder : folder + "/";
    for (const auto& name : subfolders) {
        ScanInto(prefix + name, observer, entries);
    }
    if (observer.FolderReached) {
        observer.FolderReached(prefix);
    }
    for (const auto& name : files) {
        if (const std::string problem = SourceFileProblem(prefix + name); !problem.empty()) {
            if (observer.EntryLeft) {
                observer.EntryLeft(prefix + name, problem);
            }
            continue;
        }
        // HasPdfExtension guarantees at least four characters, so this takes the last three:
        // "a.PDF" gives "PDF".
        const auto dot = name.size() - 3;
        entries.push_back({name, name.substr(dot), folder});
        if (observer.EntryFound) {
            observer.EntryFound(entries.back());
        }
    }
}

} // namespace

std::vector<ScanEntry> ScanFolder(const fs::path& folder, const ScanObserver& observer) {
    std::vector<ScanEntry> entries;
    ScanInto(WithoutTrailingSeparator(folder.string()), observer, entries);
    return entries;
}

} // namespace platform
