#include "platform/folder_scan.h"

#include "testsupport/corpus.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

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
    for (const char* folder : {"B", "A/inner", "A/empty", "C.pdf"}) {
        fs::create_directories(root / folder);
    }
    for (const char* file : {"z.pdf", "a.PDF", "note.txt", "a.pdfx", "B/b.Pdf", "A/a2.pdf",
                             "A/a1.pdf", "A/inner/deep.pdf", ".pdf"}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(root / file, "x"));
    }
    fs::create_directory_symlink(root, root / "A/loop"); // a cycle that must not be followed

    std::vector<std::string> reached;
    std::size_t found = 0;
    const platform::ScanObserver observer{
        [&](const std::string& folder) { reached.push_back(folder); },
        [&](const platform::ScanEntry&) { ++found; }};
    const auto entries = platform::ScanFolder(root.string() + "/", observer);

    const std::vector<std::string> expected = {
        "A/inner|deep.pdf|pdf", "A|a1.pdf|pdf", "A|a2.pdf|pdf", "B|b.Pdf|Pdf",
        ".|.pdf|pdf",           ".|a.PDF|PDF",  ".|z.pdf|pdf",
    };
    EXPECT_EQ(Relative(entries, root), expected);
    EXPECT_EQ(found, entries.size());
    const std::vector<std::string> folders = {
        root.string() + "/A/empty/", root.string() + "/A/inner/", root.string() + "/A/",
        root.string() + "/B/",       root.string() + "/C.pdf/",   root.string() + "/"};
    EXPECT_EQ(reached, folders);
    EXPECT_EQ(entries.front().Path(), root / "A/inner/deep.pdf");
    EXPECT_EQ(entries.back().Folder, root.string()); // no trailing separator
}

TEST(FolderScan, MissingFolderGivesNothing) {
    TempDir dir;
    EXPECT_TRUE(platform::ScanFolder(dir / "none").empty());
}

} // namespace
