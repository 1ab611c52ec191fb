// Exit statuses, --version and the stop signals, tried on the real program.

#include "run_cli.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using clitest::BackgroundCli;
using clitest::CliResult;
using clitest::LibrariesBuilt;
using clitest::RunCli;
using testsupport::ShellQuote;

bool WaitForPath(const fs::path& path) {
    for (int i = 0; i < 6000 && !fs::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(path);
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(CliExit, VersionNamesTheLibrariesItRunsWith) {
    testsupport::TempDir dir;
    for (const char* option : {"--version", "-V", "--quiet -V a b"}) {
        SCOPED_TRACE(option);
        const CliResult result = RunCli(dir, option);
        EXPECT_EQ(result.Status, 0);
        EXPECT_EQ(result.Err, "");
        EXPECT_EQ(result.Out.rfind("uzeredidiz-cli ", 0), 0u) << result.Out;
        EXPECT_NE(result.Out.find("\nzlib " + std::string(zlibVersion()) + "\n"), std::string::npos)
            << result.Out;
        EXPECT_NE(result.Out.find("\nOpenSSL 3."), std::string::npos) << result.Out;
        EXPECT_NE(result.Out.find("\nlibxml2 2."), std::string::npos) << result.Out;
    }
}

// With a file-size limit below the output's size the write fails: the process is not killed
// by SIGXFSZ but ends with status 1 and one error line naming the source.
TEST(CliExit, WriteBeyondTheFileSizeLimitIsAnError) {
    if (!LibrariesBuilt()) {
        GTEST_SKIP() << "the PDF libraries are not part of this build";
    }
    testsupport::TempDir dir;
    const fs::path source = dir / "big.pdf";
    ASSERT_TRUE(testsupport::WriteFileBytes(source, "%PDF-1.4\n" + std::string(200000, ' ')));
    const std::string command = "ulimit -f 64; exec " + ShellQuote(UZ_CLI_PATH) + " --quiet " +
                                ShellQuote(source.string()) + " " +
                                ShellQuote((dir / "out.pdf").string()) + " 2>" +
                                ShellQuote((dir / "err.txt").string());
    EXPECT_EQ(testsupport::RunCommand(command), 1);
    const std::string err = testsupport::ReadFileBytes(dir / "err.txt");
    EXPECT_EQ(err.rfind("uzeredidiz-cli: " + source.string() + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Three real files that take a while each, run in the background with a temporary folder of
// their own.
class CliStop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LibrariesBuilt()) {
            GTEST_SKIP() << "the PDF libraries are not part of this build";
        }
        const auto corpus = testsupport::CorpusDir();
        const fs::path file = corpus ? *corpus / "real" / "gnuplot.pdf" : fs::path();
        if (!corpus || !fs::exists(file)) {
            GTEST_SKIP() << "corpus file ../shared/corpus/real/gnuplot.pdf is missing";
        }
        fs::create_directories(m_dir / "in");
        fs::create_directories(m_dir / "tmp");
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
            fs::copy_file(file, m_dir / "in" / name);
        }
    }

    // Returns once the first file is in work (the output folder exists).
    std::unique_ptr<BackgroundCli> Start() {
        auto cli = std::make_unique<BackgroundCli>(
            m_dir,
            "--quiet " + ShellQuote((m_dir / "in").string()) + " " +
                ShellQuote((m_dir / "out").string()),
            "TMPDIR=" + ShellQuote((m_dir / "tmp").string()) + " ");
        EXPECT_TRUE(WaitForPath(m_dir / "out"));
        return cli;
    }

    testsupport::TempDir m_dir;
};

// Ctrl-C and SIGTERM alike: the file in work is finished, the others are left, and the last
// line says so in place of "Completed.".
TEST_F(CliStop, FirstSignalStopsAfterTheFileInWork) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        fs::remove_all(m_dir / "out");
        auto cli = Start();
        cli->Signal(signal);
        const CliResult result = cli->Wait();
        EXPECT_EQ(result.Status, 130) << result.Err;
        EXPECT_EQ(result.Out.substr(result.Out.find('\n') + 1), "Stopped after 1 of 3 files.\n")
            << result.Out;
        EXPECT_EQ(result.Out.rfind("a.pdf ", 0), 0u) << result.Out;
        EXPECT_NE(result.Err.find("stopping after the file in work"), std::string::npos);
        EXPECT_EQ(FilesIn(m_dir / "out"), std::vector<std::string>{"a.pdf"});
        EXPECT_EQ(FilesIn(m_dir / "tmp"), std::vector<std::string>{});
    }
}

// A second signal gives up the file in work: no result, no working or temporary file left.
TEST_F(CliStop, SecondSignalStopsAtOnceAndCleansUp) {
    auto cli = Start();
    cli->Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cli->Signal(SIGTERM);
    const CliResult result = cli->Wait();
    EXPECT_EQ(result.Status, 130) << result.Err;
    EXPECT_EQ(result.Out, "Stopped after 0 of 3 files.\n");
    EXPECT_EQ(FilesIn(m_dir / "out"), std::vector<std::string>{});
    EXPECT_EQ(FilesIn(m_dir / "tmp"), std::vector<std::string>{});
}

} // namespace
