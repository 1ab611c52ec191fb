// Exit statuses, --version and the stop signals, tried on the real program.

#include "run_cli.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using clitest::BackgroundCli;
using clitest::CliResult;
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
        const bool linksLibdeflate =
            testsupport::RunCommand("readelf -d " + ShellQuote(UZ_CLI_PATH) +
                                    " | grep -q 'NEEDED.*libdeflate'") == 0;
        EXPECT_EQ(result.Out.find("\nlibdeflate 1.") != std::string::npos, linksLibdeflate)
            << result.Out;
    }
}

// With a file-size limit below the output's size the write fails: the process is not killed
// by SIGXFSZ but ends with status 1 and one error line naming the source.
TEST(CliExit, WriteBeyondTheFileSizeLimitIsAnError) {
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
// A folder job where one file cannot be written: an error line names it, the others are done,
// and the exit status is 1.
TEST(CliExit, AFailedFileInAFolderJob) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "in");
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in" / name, "not a PDF"));
    }
    fs::create_directories(dir / "out" / "b.pdf");
    for (const char* jobs : {"1", "2"}) {
        const CliResult result = RunCli(dir, std::string("--quiet -j ") + jobs + " " +
                                                 ShellQuote((dir / "in").string()) + " " +
                                                 ShellQuote((dir / "out").string()));
        EXPECT_EQ(result.Status, 1);
        EXPECT_EQ(result.Out, "a.pdf 9==>9 bytes [0.00%]\nc.pdf 9==>9 bytes [0.00%]\nCompleted.\n");
        const std::string prefix = "uzeredidiz-cli: " + (dir / "in" / "b.pdf").string() + ": ";
        EXPECT_EQ(result.Err.rfind(prefix, 0), 0u) << result.Err;
        EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1) << result.Err;
    }
}

class CliStop : public ::testing::Test {
protected:
    void SetUp() override {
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
    std::unique_ptr<BackgroundCli> Start(int jobs, const std::string& algorithm = "extreme") {
        auto cli = std::make_unique<BackgroundCli>(
            m_dir,
            "--quiet --algorithm " + algorithm + " --jobs " + std::to_string(jobs) + " " +
                ShellQuote((m_dir / "in").string()) + " " + ShellQuote((m_dir / "out").string()),
            "TMPDIR=" + ShellQuote((m_dir / "tmp").string()) + " ");
        EXPECT_TRUE(WaitForPath(m_dir / "out"));
        return cli;
    }

    testsupport::TempDir m_dir;
};

// Ctrl-C and SIGTERM alike: the files in work are finished (one per job), no other is
// started, and the last line says so in place of "Completed.".
TEST_F(CliStop, FirstSignalStopsAfterTheFilesInWork) {
    struct StopCase {
        int signal;
        int jobs;
        std::vector<std::string> done;
    };
    const StopCase cases[] = {{SIGINT, 1, {"a.pdf"}}, {SIGTERM, 2, {"a.pdf", "b.pdf"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jobs);
        fs::remove_all(m_dir / "out");
        // "Smallest" keeps a file in work for a good second even in an optimised build, so the
        // signal reaches the job while the first files are in work.
        auto cli = Start(c.jobs, "smallest");
        cli->Signal(c.signal);
        const CliResult result = cli->Wait();
        EXPECT_EQ(result.Status, 130) << result.Err;
        std::string reports;
        for (const auto& name : c.done) {
            reports += name + " ";
        }
        const std::string last =
            "Stopped after " + std::to_string(c.done.size()) + " of 3 files.\n";
        EXPECT_EQ(result.Out.substr(result.Out.size() - std::min(result.Out.size(), last.size())),
                  last)
            << result.Out;
        EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'),
                  static_cast<long>(c.done.size() + 1));
        EXPECT_EQ(result.Out.rfind("a.pdf ", 0), 0u) << result.Out;
        EXPECT_NE(result.Err.find("stopping after the file in work"), std::string::npos);
        auto files = FilesIn(m_dir / "out");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.done);
        EXPECT_EQ(FilesIn(m_dir / "tmp"), std::vector<std::string>{});
    }
}

// A second signal gives up the file in work: no result, no working or temporary file left.
TEST_F(CliStop, SecondSignalStopsAtOnceAndCleansUp) {
    auto cli = Start(2, "smallest");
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
