// The CLI under a full disk, a kill, a second copy of itself and odd names: whatever happens,
// every destination is either the old file or a complete result, and nothing of the job's is
// left behind once a later run has finished.

#include "platform/folder_scan.h"
#include "run_cli.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/text_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using clitest::BackgroundCli;
using clitest::CliResult;
using clitest::RunCli;
using testsupport::ShellQuote;

// A one-page document whose content compresses well; `lines` sets its size.
std::string TextPdf(int lines, char mark) {
    std::string content;
    for (int line = 0; line < lines; ++line) {
        content += "BT /F1 10 Tf 40 " + std::to_string(760 - (line % 70) * 10) + " Td (" +
                   std::string(40, mark) + " line " + std::to_string(line) + ") Tj ET\n";
    }
    return testsupport::OnePagePdf(content).Build();
}

// Every file name in a folder, hidden ones included.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CliSafety : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveProgram("pdftotext")) {
            GTEST_SKIP() << "pdftotext is needed";
        }
        fs::create_directories(dir / "tmp");
    }

    // A source folder of `count` documents of growing size, in two subfolders.
    void MakeSources(int count) {
        for (int i = 0; i < count; ++i) {
            const fs::path file =
                dir / "src" / (i % 2 == 0 ? "even" : "odd") / ("doc" + std::to_string(i) + ".pdf");
            fs::create_directories(file.parent_path());
            ASSERT_TRUE(testsupport::WriteFileBytes(file, TextPdf(200 + 150 * i, 'a' + i)));
        }
    }

    // A destination is either absent or a complete document with its source's text.
    void ExpectCompleteOrAbsent(const fs::path& output, bool mustExist) {
        for (const auto& entry : platform::ScanFolder(dir / "src")) {
            const fs::path result = output / entry.FileName;
            if (!fs::exists(result)) {
                EXPECT_FALSE(mustExist) << entry.FileName << " missing";
                continue;
            }
            EXPECT_EQ(testsupport::PdfText(result), testsupport::PdfText(entry.Path()))
                << entry.FileName << " is not a complete result";
        }
        // Nothing but results: no work file under any name.
        for (const std::string& name : Names(output)) {
            EXPECT_TRUE(name.size() > 4 && name.substr(name.size() - 4) == ".pdf" && name[0] != '.')
                << "left in the output folder: " << name;
        }
    }

    std::string TmpEnvironment() const {
        return "TMPDIR=" + ShellQuote((dir / "tmp").string()) + " ";
    }

    testsupport::TempDir dir;
};

// A file-size limit stands in for a full disk. The file that does not fit fails with a line
// naming the cause, its old destination stays, the other files are done, the exit status is
// 1, and nothing is left in the output or temporary folder.
TEST_F(CliSafety, FullDiskFailsOneFileAndKeepsItsOldDestination) {
    MakeSources(2);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "src/big.pdf", TextPdf(12000, 'z')));
    ASSERT_GT(fs::file_size(dir / "src/big.pdf"), 200U * 1024);
    fs::create_directories(dir / "out");
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "out/big.pdf", "the old result"));
    // 96 blocks: 48 KiB in dash's 512-byte blocks, 96 KiB in 1 KiB blocks; the small files
    // and their candidates fit either way, the big one does not.
    const CliResult result = RunCli(dir,
                                    "--quiet " + ShellQuote((dir / "src").string()) + " " +
                                        ShellQuote((dir / "out").string()),
                                    {}, "trap '' XFSZ; ulimit -f 96; " + TmpEnvironment());
    EXPECT_EQ(result.Status, 1) << result.Err;
    // The failure is told on standard error (with one file at a time, as a report line).
    const std::string told = result.Out + result.Err;
    EXPECT_NE(told.find("big.pdf"), std::string::npos) << told;
    EXPECT_NE(told.find("File too large"), std::string::npos) << told;
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "out/big.pdf"), "the old result");
    EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"big.pdf", "doc0.pdf", "doc1.pdf"}));
    EXPECT_EQ(testsupport::PdfText(dir / "out/doc1.pdf"),
              testsupport::PdfText(dir / "src/odd/doc1.pdf"));
    EXPECT_TRUE(Names(dir / "tmp").empty());
}

// A tiny file system runs out of space for real, where the machine lets the test mount one.
TEST_F(CliSafety, TinyFileSystemFailsWithNoSpaceLeft) {
    fs::create_directories(dir / "small");
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    }
    struct Unmount {
        fs::path Path;
        ~Unmount() { ::umount2(Path.c_str(), MNT_DETACH); }
    } unmount{dir / "small"};
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "big.pdf", TextPdf(12000, 'z')));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "small/out.pdf", "the old result"));
    // The pass-through copy of a file the library cannot read goes straight to the folder.
    std::string unreadable = testsupport::ReadFileBytes(dir / "big.pdf");
    unreadable.replace(unreadable.find("/Root"), 5, "/Rxxx");
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "big.pdf", unreadable));
    const CliResult result = RunCli(dir,
                                    "--quiet " + ShellQuote((dir / "big.pdf").string()) + " " +
                                        ShellQuote((dir / "small/out.pdf").string()),
                                    {}, TmpEnvironment());
    EXPECT_EQ(result.Status, 1) << result.Err;
    EXPECT_NE(result.Err.find("No space left on device"), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("out.pdf"), std::string::npos) << result.Err;
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "small/out.pdf"), "the old result");
    EXPECT_EQ(Names(dir / "small"), std::vector<std::string>{"out.pdf"});
}

// A folder job ended by SIGKILL or SIGTERM at a random moment, then run again with
// --existing skip: no destination is ever a part of a file, and after the second run every
// file is done and no work file or job folder is left.
TEST_F(CliSafety, KilledFolderJobThenRunAgain) {
    MakeSources(8);
    const std::string arguments = "--quiet " + ShellQuote((dir / "src").string()) + " ";
    // One whole run gives the time span the stops are drawn from.
    const auto start = std::chrono::steady_clock::now();
    const CliResult whole =
        RunCli(dir, arguments + ShellQuote((dir / "whole").string()), {}, TmpEnvironment());
    ASSERT_EQ(whole.Status, 0) << whole.Err;
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    const unsigned seed = std::random_device{}();
    std::cout << "[ NOTE     ] stops drawn from 0.." << span << " ms, seed " << seed << "\n";
    std::mt19937 draw(seed);
    int run = 0;
    for (const int signal : {SIGKILL, SIGKILL, SIGKILL, SIGTERM}) {
        const fs::path output = dir / ("out" + std::to_string(run++));
        const int after = static_cast<int>(draw() % static_cast<unsigned>(span + 1));
        SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(after) +
                     " ms");
        {
            BackgroundCli job(dir, arguments + ShellQuote(output.string()), TmpEnvironment());
            std::this_thread::sleep_for(std::chrono::milliseconds(after));
            job.Signal(signal);
            job.Wait();
        }
        ExpectCompleteOrAbsent(output, false);
        const CliResult again =
            RunCli(dir, "--existing skip " + arguments + ShellQuote(output.string()), {},
                   TmpEnvironment());
        ASSERT_EQ(again.Status, 0) << again.Err;
        ExpectCompleteOrAbsent(output, true);
        EXPECT_TRUE(Names(dir / "tmp").empty())
            << "left in the temporary folder: " << ::testing::PrintToString(Names(dir / "tmp"));
    }
}

// Two jobs at once from one folder into one folder, sharing the temporary folder: both end
// well and every result is complete.
TEST_F(CliSafety, TwoJobsAtOnceIntoOneFolder) {
    MakeSources(6);
    const std::string arguments =
        "--quiet " + ShellQuote((dir / "src").string()) + " " + ShellQuote((dir / "out").string());
    testsupport::TempDir second;
    BackgroundCli one(dir, arguments, TmpEnvironment());
    BackgroundCli two(second, arguments, TmpEnvironment());
    const CliResult first = one.Wait();
    const CliResult other = two.Wait();
    EXPECT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(other.Status, 0) << other.Err;
    ExpectCompleteOrAbsent(dir / "out", true);
    EXPECT_TRUE(Names(dir / "tmp").empty());
}

// A folder job into its own folder: a source that another source's result would land on is
// left with a line saying why, the user's files named like old work files stay as they were,
// odd entries get a line each, and every other file is compressed in its place.
TEST_F(CliSafety, FolderJobKeepsOtherSourcesNeighboursAndOddEntries) {
    const fs::path src = dir / "S";
    fs::create_directories(src / "sub");
    const std::map<std::string, std::string> documents = {
        {"report.pdf", TextPdf(300, 'r')},
        {"sub/report.pdf", TextPdf(500, 's')},
        {"report.pdf.tmp.pdf", TextPdf(400, 't')}};
    for (const auto& [name, bytes] : documents) {
        ASSERT_TRUE(testsupport::WriteFileBytes(src / name, bytes));
    }
    ASSERT_TRUE(testsupport::WriteFileBytes(src / "report.pdf.tmp", "the user's notes"));
    fs::create_symlink(src / "none.pdf", src / "dangling.pdf");
    fs::create_symlink("/dev/zero", src / "zero.pdf");
    ASSERT_EQ(::mkfifo((src / "fifo.pdf").c_str(), 0600), 0);
    std::map<std::string, std::optional<std::string>> texts;
    for (const auto& [name, bytes] : documents) {
        texts[name] = testsupport::PdfText(src / name);
    }

    const CliResult result =
        RunCli(dir, "--quiet " + ShellQuote(src.string()) + " " + ShellQuote(src.string()), {},
               TmpEnvironment());
    EXPECT_EQ(result.Status, 0) << result.Err;
    for (const char* line :
         {"/dangling.pdf left: a link that leads nowhere", "/fifo.pdf left: not a regular file",
          "/zero.pdf left: not a regular file",
          "/report.pdf not replaced: it is a source of this job"}) {
        EXPECT_NE(result.Out.find(src.string() + line + "\n"), std::string::npos) << line << " in\n"
                                                                                  << result.Out;
    }
    EXPECT_EQ(testsupport::ReadFileBytes(src / "sub/report.pdf"), documents.at("sub/report.pdf"));
    EXPECT_EQ(testsupport::ReadFileBytes(src / "report.pdf.tmp"), "the user's notes");
    for (const char* name : {"report.pdf", "report.pdf.tmp.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_LT(fs::file_size(src / name), documents.at(name).size());
        EXPECT_EQ(testsupport::PdfText(src / name), texts[name]);
    }
    EXPECT_TRUE(Names(dir / "tmp").empty());
}

// Junk before the header of a real document: every road keeps its text, as a reader that
// repairs the file sees it, instead of turning its pages blank.
TEST_F(CliSafety, JunkBeforeTheHeaderKeepsTheText) {
    const auto corpus = testsupport::CorpusDir();
    if (!corpus || !fs::exists(*corpus / "real/shared-mime-info-spec.pdf")) {
        GTEST_SKIP() << "the real-document corpus is not here";
    }
    const std::string original =
        testsupport::ReadFileBytes(*corpus / "real/shared-mime-info-spec.pdf");
    for (const int length : {9, 13, 300}) {
        const fs::path source = dir / ("junk" + std::to_string(length) + ".pdf");
        ASSERT_TRUE(testsupport::WriteFileBytes(
            source, std::string(static_cast<std::size_t>(length), 'j') + original));
        const auto sourceText = testsupport::PdfText(source);
        ASSERT_TRUE(sourceText.has_value());
        for (const char* algorithm : {"extreme", "ultra", "flate"}) {
            SCOPED_TRACE(std::to_string(length) + " " + algorithm);
            const fs::path output = dir / "out.pdf";
            const CliResult result =
                RunCli(dir,
                       std::string("--quiet --algorithm ") + algorithm + " " +
                           ShellQuote(source.string()) + " " + ShellQuote(output.string()),
                       {}, TmpEnvironment());
            ASSERT_EQ(result.Status, 0) << result.Err;
            EXPECT_TRUE(testsupport::PdfText(output) == sourceText) << result.Out;
        }
    }
}

// Names that are not UTF-8, in the source, the destination and the temporary folder: the file
// is compressed as any other (not copied at 0%), reported readably, and nothing stray is left.
TEST_F(CliSafety, NamesThatAreNotUtf8) {
    const fs::path tmp = dir / "tmp\xE9";
    fs::create_directories(tmp);
    const fs::path source = dir / "caf\xE9.pdf";
    ASSERT_TRUE(testsupport::WriteFileBytes(source, TextPdf(400, 'q')));
    for (const char* algorithm : {"extreme", "ultra", "flate"}) {
        SCOPED_TRACE(algorithm);
        const fs::path output = dir / (std::string(algorithm) + "-\xE9.pdf");
        const CliResult result =
            RunCli(dir,
                   std::string("--quiet --algorithm ") + algorithm + " " +
                       ShellQuote(source.string()) + " " + ShellQuote(output.string()),
                   {}, "TMPDIR=" + ShellQuote(tmp.string()) + " ");
        ASSERT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Out.rfind(std::string(algorithm) + "-\\xE9.pdf ", 0), 0U) << result.Out;
        EXPECT_LT(fs::file_size(output), fs::file_size(source) / 2) << result.Out;
        EXPECT_EQ(testsupport::PdfText(output), testsupport::PdfText(source));
        EXPECT_TRUE(Names(tmp).empty());
    }
    for (const std::string& name : Names(dir.Path())) {
        EXPECT_TRUE(name == "caf\xE9.pdf" || name.find(".pdf") != std::string::npos ||
                    name.find(".txt") != std::string::npos || name == "tmp" || name == "tmp\xE9")
            << "stray file " << name;
    }
}

} // namespace
