/*
 * Tests ScanFolder on real folder trees: which entries count as sources, the order in which it
 * returns them and reports folders, and the reason it gives for each name it leaves. Entries are
 * matched by a case-insensitive .pdf extension whose original spelling is kept. Subfolders are
 * scanned before their parent's own files, and a folder symlink is not followed. A ScanObserver
 * holds three callbacks, for a folder reached, a source found and a name left, and an observer
 * with only one of them set is accepted.
 */
#include "platform/folder_scan.h"

#include "testsupport/corpus.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Renders each entry as "folder|name|extension", with the folder relative to root and "." for root
// itself, so whole result lists compare as strings.
std::vector<std::string> Relative(const std::vector<platform::ScanEntry>& entries,
                                  const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(fs::path(e.Folder).lexically_relative(root).string() + "|" + e.FileName +
                      "|" + e.Extension);
    }
    return out;
}

TEST(FolderScan, SubfoldersFirstDepthFirstInNameOrder) {
    TempDir dir;
    const fs::path root = dir / "src";
    // C.pdf is a folder whose name matches, so it must be scanned as a folder, not taken as a
    // source.
    for (const char* folder : {"B", "A/inner", "A/empty", "C.pdf"}) {
        fs::create_directories(root / folder);
    }
    // note.txt and a.pdfx must be passed over; ".pdf", a name that is only the extension, is still
    // a source with extension "pdf".
    for (const char* file : {"z.pdf", "a.PDF", "note.txt", "a.pdfx", "B/b.Pdf", "A/a2.pdf",
                             "A/a1.pdf", "A/inner/deep.pdf", ".pdf"}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(root / file, "x"));
    }
    // A folder link back to root, which would recurse forever if followed.
    fs::create_directory_symlink(root, root / "A/loop"); // a cycle that must not be followed

    std::vector<std::string> reached;
    std::size_t found = 0;
    const platform::ScanObserver observer{
        [&](const std::string& folder) { reached.push_back(folder); },
        [&](const platform::ScanEntry&) { ++found; },
        [&](const std::string& path, const std::string& reason) {
            ADD_FAILURE() << path << " left: " << reason;
        }};
    // The root is given with a trailing separator, which reached-folder reports keep and entry
    // folders drop.
    const auto entries = platform::ScanFolder(root.string() + "/", observer);

    // A/inner comes before A's own files and A before B; root files come last in byte order, so
    // ".pdf" (0x2E) sorts before "a.PDF".
    const std::vector<std::string> expected = {
        "A/inner|deep.pdf|pdf", "A|a1.pdf|pdf", "A|a2.pdf|pdf", "B|b.Pdf|Pdf",
        ".|.pdf|pdf",           ".|a.PDF|PDF",  ".|z.pdf|pdf",
    };
    EXPECT_EQ(Relative(entries, root), expected);
    EXPECT_EQ(found, entries.size());
    // Folders are reported once their content is done, deepest first, each with a trailing
    // separator; A/loop never appears.
    const std::vector<std::string> folders = {
        root.string() + "/A/empty/", root.string() + "/A/inner/", root.string() + "/A/",
        root.string() + "/B/",       root.string() + "/C.pdf/",   root.string() + "/"};
    EXPECT_EQ(reached, folders);
    EXPECT_EQ(entries.front().Path(), root / "A/inner/deep.pdf");
    EXPECT_EQ(entries.back().Folder, root.string()); // no trailing separator
}

// Every "*.pdf" name that is not a readable regular file is left with its reason, and the
// scan goes on past it; a link to a regular file is a source like the file.
TEST(FolderScan, OddEntriesAreLeftWithTheirReason) {
    TempDir dir;
    const fs::path root = dir.Path();
    ASSERT_TRUE(testsupport::WriteFileBytes(root / "real.pdf", "x"));
    fs::create_symlink(root / "real.pdf", root / "link.pdf");
    fs::create_symlink(root / "gone.pdf", root / "dangling.pdf");
    fs::create_symlink(root / "loop-b.pdf", root / "loop-a.pdf");
    fs::create_symlink(root / "loop-a.pdf", root / "loop-b.pdf");
    // /dev/zero is a character device, so a link to it is left rather than read.
    fs::create_symlink("/dev/zero", root / "zero.pdf");
    fs::create_directory(root / "folder");
    fs::create_directory_symlink(root / "folder", root / "folder-link.pdf");
    ASSERT_EQ(::mkfifo((root / "fifo.pdf").c_str(), 0600), 0);
    // The superuser is not stopped by permission bits, so the unreadable file and folder are only
    // built for other users.
    const bool root_user = ::geteuid() == 0;
    if (!root_user) {
        ASSERT_TRUE(testsupport::WriteFileBytes(root / "locked.pdf", "x"));
        fs::permissions(root / "locked.pdf", fs::perms::none);
        fs::create_directories(root / "shut/inner");
        ASSERT_TRUE(testsupport::WriteFileBytes(root / "shut/inner.pdf", "x"));
        // With no permissions on shut, its listing fails and is reported under the folder's own
        // name, so shut/inner.pdf is never seen.
        fs::permissions(root / "shut", fs::perms::none);
    }

    std::vector<std::string> left;
    platform::ScanObserver observer;
    observer.EntryLeft = [&](const std::string& path, const std::string& reason) {
        left.push_back(fs::path(path).lexically_relative(root).string() + ": " + reason);
    };
    const auto entries = platform::ScanFolder(root, observer);
    if (!root_user) {
        fs::permissions(root / "shut", fs::perms::owner_all); // so that TempDir can go
    }

    EXPECT_EQ(Relative(entries, root),
              (std::vector<std::string>{".|link.pdf|pdf", ".|real.pdf|pdf"}));
    std::vector<std::string> expected = {
        "dangling.pdf: a link that leads nowhere",
        "fifo.pdf: not a regular file",
        "folder-link.pdf: not a regular file",
        "loop-a.pdf: a link loop",
        "loop-b.pdf: a link loop",
        "zero.pdf: not a regular file",
    };
    if (root_user) {
        std::cout << "[ NOTE     ] running as root: unreadable entries are not tried\n";
    } else {
        // shut comes first because subfolders are scanned before the root's files; after that
        // insert, index 4 is locked.pdf's place in name order, between folder-link.pdf and
        // loop-a.pdf.
        expected.insert(expected.begin(), "shut: Permission denied");
        expected.insert(expected.begin() + 4, "locked.pdf: Permission denied");
    }
    EXPECT_EQ(left, expected);
}

TEST(FolderScan, MissingFolderGivesNothing) {
    TempDir dir;
    // A missing root gives an empty list, not an exception.
    EXPECT_TRUE(platform::ScanFolder(dir / "none").empty());
}

} // namespace
