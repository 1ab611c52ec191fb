/*
 * Tests how a finished work file replaces a destination: the commit on the same file system and
 * across file systems, a copy that fails part way, and file identity through links. Each test
 * checks what the destination folder holds afterwards: the content, the permission bits, and that
 * no stray temporary name is left. The failing copy runs in a forked child, so the file-size limit
 * it sets does not reach the test process.
 */
#include "platform/safe_files.h"

#include "platform/files.h"
#include "testsupport/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Sorted so that listings compare equal whatever order the folder yields.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

unsigned Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return info.st_mode & 07777;
}

// The work file takes the destination's place, on the same file system by a rename and across
// file systems by a copy that has no name until it is complete; the old file's permissions
// stay, and nothing but the destination is left.
TEST(SafeFiles, CommitReplacesInOneStepAndKeepsPermissions) {
    TempDir dir;
    std::vector<fs::path> workFolders = {dir.Path()};
    struct stat here {};
    struct stat shm {};
    // A different st_dev means /dev/shm is another file system, where a rename into out/ cannot
    // work, so the commit must copy.
    if (::stat("/dev/shm", &shm) == 0 && ::stat(dir.Path().c_str(), &here) == 0 &&
        shm.st_dev != here.st_dev && ::access("/dev/shm", W_OK) == 0) {
        workFolders.push_back("/dev/shm");
    } else {
        std::cout << "[ NOTE     ] no second file system at /dev/shm: the copy road is not "
                     "tried\n";
    }
    for (const fs::path& folder : workFolders) {
        SCOPED_TRACE(folder.string());
        fs::create_directories(dir / "out");
        ASSERT_TRUE(WriteFileBytes(dir / "out/d.pdf", "old"));
        // The old file gets mode 0600, and the check below wants that mode kept, whatever mode the
        // work file has.
        fs::permissions(dir / "out/d.pdf", fs::perms::owner_read | fs::perms::owner_write);
        const fs::path work = folder / ("work-" + std::to_string(::getpid()) + ".pdf");
        ASSERT_TRUE(WriteFileBytes(work, "new"));
        platform::CommitWorkFile(work, dir / "out/d.pdf");
        EXPECT_EQ(ReadFileBytes(dir / "out/d.pdf"), "new");
        EXPECT_EQ(Mode(dir / "out/d.pdf"), 0600U);
        EXPECT_FALSE(fs::exists(work));
        // No temporary name may be left beside d.pdf.
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"d.pdf"});
        fs::remove_all(dir / "out");
    }
}

// A write that fails (here a file-size limit, as a full disk would) names the destination and
// the system's reason, and leaves the old destination and nothing else.
TEST(SafeFiles, FailedCopyLeavesTheOldDestination) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "big.pdf", std::string(64 * 1024, 'b')));
    ASSERT_TRUE(WriteFileBytes(dir / "d.pdf", "old"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ would otherwise end the child; with the signal ignored, the oversized write
        // fails with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // A 16 KiB limit against a 64 KiB source, so the copy fails part way.
        const rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            platform::ReplaceWithCopy(dir / "big.pdf", dir / "d.pdf");
        } catch (const platform::EFileError& error) {
            const std::string message = error.what();
            // The destination must appear quoted and followed by the system's text for EFBIG.
            const bool named = message.find("d.pdf\": File too large") != std::string::npos;
            ::_exit(named ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: the message lacks the file or cause";
    EXPECT_EQ(ReadFileBytes(dir / "d.pdf"), "old");
    // No partial copy or temporary file remains.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"big.pdf", "d.pdf"}));
}

TEST(SafeFiles, IdentityFollowsLinksAndTellsFilesApart) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a.pdf", "a"));
    ASSERT_TRUE(WriteFileBytes(dir / "b.pdf", "a"));
    fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
    fs::create_hard_link(dir / "a.pdf", dir / "hard.pdf");
    // A symlink and a hard link both give a.pdf's identity; b.pdf, with equal content, has its
    // own.
    EXPECT_EQ(platform::IdentityOf(dir / "a.pdf"), platform::IdentityOf(dir / "link.pdf"));
    EXPECT_EQ(platform::IdentityOf(dir / "a.pdf"), platform::IdentityOf(dir / "hard.pdf"));
    EXPECT_NE(platform::IdentityOf(dir / "a.pdf"), platform::IdentityOf(dir / "b.pdf"));
    EXPECT_FALSE(platform::IdentityOf(dir / "none.pdf").has_value());
}

} // namespace
