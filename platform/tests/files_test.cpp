/*
 * Tests the platform file helpers against real files in a temporary folder: sizes past 32 bits,
 * whole-file reads that keep every byte, moves and copies that replace their destination, deletion
 * and nested folder creation, path identity, and the documents and temp folder lookups. Failures
 * are expected as platform::EFileError, whose message names the file and the system's reason. Some
 * helpers answer with a value instead, such as ReadWholeFile's std::nullopt. The documents test
 * sets HOME and XDG_CONFIG_HOME with setenv, and the temp test sets TMPDIR, so these changes hold
 * for the whole test process.
 */
#include "platform/files.h"

#include "testsupport/corpus.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(Files, SizeIsSixtyFourBitAndMissingFileIsATypedError) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "five.pdf", "12345"));
    EXPECT_EQ(platform::FileSize(dir / "five.pdf"), 5);
    ASSERT_TRUE(WriteFileBytes(dir / "empty.pdf", ""));
    // An empty file must give 0, not an error.
    EXPECT_EQ(platform::FileSize(dir / "empty.pdf"), 0);

    // A sparse file past 4 GiB: its size must not wrap to 32 bits.
    {
        std::FILE* file = std::fopen((dir / "big.pdf").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // Seeking to 5 GiB minus one and writing one byte gives a size of 5 × 2^30 = 5368709120
        // bytes, above 2^32 = 4294967296.
        ASSERT_EQ(::fseeko(file, (off_t{5} << 30) - 1, SEEK_SET), 0);
        std::fputc('x', file);
        std::fclose(file);
    }
    EXPECT_EQ(platform::FileSize(dir / "big.pdf"), std::int64_t{5} << 30);

    try {
        platform::FileSize(dir / "missing.pdf");
        FAIL() << "no error for a missing file";
    } catch (const platform::EFileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("missing.pdf"), std::string::npos) << message;
        // The message must carry both the path and the system's text for a missing file.
        EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    }
    EXPECT_THROW(platform::FileSize(dir.Path()), platform::EFileError); // a folder has no size
}

TEST(Files, ReadWholeFileKeepsEveryByte) {
    TempDir dir;
    // The count 14 keeps the embedded zero and the literal's closing zero, which the const char*
    // constructor would cut at the first zero; with the 0xFF and CR LF bytes, any change made by
    // the read would show.
    const std::string binary("%PDF-1.4\n\0\xFF\r\n", 14);
    ASSERT_TRUE(WriteFileBytes(dir / "binary.pdf", binary));
    EXPECT_EQ(platform::ReadWholeFile(dir / "binary.pdf"), binary);
    ASSERT_TRUE(WriteFileBytes(dir / "empty.pdf", ""));
    EXPECT_EQ(platform::ReadWholeFile(dir / "empty.pdf"), std::string());
    // Unlike FileSize, a missing path or a folder gives std::nullopt rather than an exception.
    EXPECT_EQ(platform::ReadWholeFile(dir / "missing.pdf"), std::nullopt);
    EXPECT_EQ(platform::ReadWholeFile(dir.Path()), std::nullopt);
}

TEST(Files, MoveReplacesAnExistingDestination) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "work.tmp", "new"));
    ASSERT_TRUE(WriteFileBytes(dir / "dest.pdf", "old and longer"));
    // Both names now share one inode, so an in-place rewrite of dest.pdf would change reader.pdf
    // too, while a rename only points dest.pdf at the new file.
    fs::create_hard_link(dir / "dest.pdf", dir / "reader.pdf"); // an open reader's view

    platform::MoveFileReplacing(dir / "work.tmp", dir / "dest.pdf");
    EXPECT_EQ(ReadFileBytes(dir / "dest.pdf"), "new");
    EXPECT_FALSE(fs::exists(dir / "work.tmp"));
    // The old file was replaced by a rename, not rewritten in place.
    EXPECT_EQ(ReadFileBytes(dir / "reader.pdf"), "old and longer");

    // work.tmp is gone after the first move, so a second move must fail and leave the destination
    // as it was.
    EXPECT_THROW(platform::MoveFileReplacing(dir / "work.tmp", dir / "dest.pdf"),
                 platform::EFileError);
    EXPECT_EQ(ReadFileBytes(dir / "dest.pdf"), "new");
}

TEST(Files, CopyReplacesAndLeavesACopyOntoItselfAlone) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a.pdf", "source"));
    // The longer old content checks that the destination is truncated, not just overwritten in its
    // first bytes.
    ASSERT_TRUE(WriteFileBytes(dir / "b.pdf", "older, longer content"));
    platform::CopyFileReplacing(dir / "a.pdf", dir / "b.pdf");
    EXPECT_EQ(ReadFileBytes(dir / "b.pdf"), "source");

    // The folder sub is never created here, so this destination names a.pdf only once .. is taken
    // lexically; the call must not throw and must leave a.pdf's bytes as they were.
    platform::CopyFileReplacing(dir / "a.pdf", dir / "sub/../a.pdf");
    EXPECT_EQ(ReadFileBytes(dir / "a.pdf"), "source");

    EXPECT_THROW(platform::CopyFileReplacing(dir / "none.pdf", dir / "c.pdf"),
                 platform::EFileError);
    // The destination folder is not created on the way.
    EXPECT_THROW(platform::CopyFileReplacing(dir / "a.pdf", dir / "no/folder/c.pdf"),
                 platform::EFileError);
}

TEST(Files, DeleteAndCreateFolderLevels) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a.pdf", "x"));
    EXPECT_TRUE(platform::DeleteFileIfExists(dir / "a.pdf"));
    EXPECT_FALSE(platform::FileExists(dir / "a.pdf"));
    // An absent file counts as deleted, so the call still returns true.
    EXPECT_TRUE(platform::DeleteFileIfExists(dir / "a.pdf")); // nothing there is fine

    platform::CreateFolderLevels(dir / "one/two/three");
    EXPECT_TRUE(platform::FolderExists(dir / "one/two/three"));
    // FileExists answers false for a folder.
    EXPECT_FALSE(platform::FileExists(dir / "one"));
    platform::CreateFolderLevels(dir / "one/two/three"); // existing levels are left alone

    ASSERT_TRUE(WriteFileBytes(dir / "file", "x"));
    // A level that already exists as a file cannot become a folder and raises EFileError.
    EXPECT_THROW(platform::CreateFolderLevels(dir / "file/below"), platform::EFileError);
}

// One SamePath row: two paths relative to the temporary folder and whether they must count as the
// same file.
struct SamePathCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

TEST(Files, SamePathComparesFilesNotText) {
    TempDir dir;
    fs::create_directories(dir / "sub");
    ASSERT_TRUE(WriteFileBytes(dir / "a.pdf", "x"));
    ASSERT_TRUE(WriteFileBytes(dir / "A.pdf", "y"));
    fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
    // Existing paths are compared as files, so .. and a symlink both lead to a.pdf; paths that do
    // not exist are compared as text that ignores a trailing separator but keeps case; a path that
    // exists never equals one that does not.
    const SamePathCase cases[] = {
        {"identical", "a.pdf", "a.pdf", true},
        {"dot_dot", "a.pdf", "sub/../a.pdf", true},
        {"symlink_to_same_file", "a.pdf", "link.pdf", true},
        {"case_differs", "a.pdf", "A.pdf", false}, // two files; never case-folded
        {"missing_equal_text", "new.pdf", "sub/../new.pdf", true},
        {"missing_trailing_slash", "gone", "gone/", true},
        {"missing_case_differs", "new.pdf", "NEW.pdf", false},
        {"one_missing", "a.pdf", "new.pdf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::SamePath(dir / c.a, dir / c.b), c.same);
    }
}

TEST(Files, DocumentsFolderFollowsUserDirs) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string config = (dir / "config").string();
    fs::create_directories(config);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // With no user-dirs.dirs in the config folder, the answer is HOME/Documents.
    EXPECT_EQ(platform::DocumentsFolder(), fs::path(home) / "Documents");
    // The comment line and the other XDG key are skipped; $HOME is expanded from the environment,
    // and the trailing slash of "$HOME/Papiers/" is dropped.
    ASSERT_TRUE(WriteFileBytes(dir / "config/user-dirs.dirs",
                               "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                               "XDG_DOCUMENTS_DIR=\"$HOME/Papiers/\"\n"));
    EXPECT_EQ(platform::DocumentsFolder(), fs::path(home + "/Papiers"));
    // An absolute value is taken as written.
    ASSERT_TRUE(WriteFileBytes(dir / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"));
    EXPECT_EQ(platform::DocumentsFolder(), fs::path("/srv/docs"));

    ::unsetenv("HOME");
    // Even with an absolute value in the file, an unset HOME makes the lookup fail.
    EXPECT_THROW(platform::DocumentsFolder(), platform::EFileError);
}

TEST(Files, TempFolderHasNoTrailingSeparator) {
    ::setenv("TMPDIR", "/tmp/", 1);
    // The trailing slash of TMPDIR is trimmed.
    EXPECT_EQ(platform::TempFolder(), fs::path("/tmp"));
    // The root stays "/" rather than becoming empty, while repeated trailing separators all go.
    EXPECT_EQ(platform::WithoutTrailingSeparator("/"), "/");
    EXPECT_EQ(platform::WithoutTrailingSeparator("/a/b//"), "/a/b");
}

} // namespace
