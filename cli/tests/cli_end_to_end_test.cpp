// The CLI over the real libraries on the shared corpus: every run ends in "Completed.", no
// result is larger than its source, and a changed result reads and renders like its source.

#include "app/job/job_engine.h"
#include "platform/files.h"
#include "platform/folder_scan.h"
#include "run_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using clitest::CliResult;
using clitest::RunCli;
using testsupport::ShellQuote;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A result equal to its source needs no check; a changed one must pass qpdf at least as well
// as its source and render every page alike.
void ExpectFaithful(const fs::path& source, const fs::path& output) {
    ASSERT_TRUE(fs::exists(output));
    EXPECT_LE(platform::FileSize(output), platform::FileSize(source));
    if (testsupport::ReadFileBytes(output) == testsupport::ReadFileBytes(source)) {
        return;
    }
    if (testsupport::HaveProgram("qpdf")) {
        EXPECT_TRUE(testsupport::QpdfNoWorse(testsupport::QpdfCheck(source),
                                             testsupport::QpdfCheck(output)));
    }
    if (testsupport::HaveProgram("pdftoppm")) {
        // A source the renderer cannot open (such as many-nulls.pdf) gives nothing to compare
        // pixels with; then the result is only checked by qpdf above.
        const auto comparison = testsupport::CompareRenders(source, output);
        EXPECT_TRUE(comparison.Identical() || !comparison.RanA) << comparison.Message;
    }
}

// One file through one algorithm: exit 0, the report line, then "Completed.".
void RunSingle(const testsupport::TempDir& dir, const fs::path& source,
               const std::string& algorithm) {
    SCOPED_TRACE(algorithm + " " + source.filename().string());
    const fs::path output = dir / (algorithm + "-" + source.filename().string());
    const CliResult result =
        RunCli(dir, "--quiet --algorithm " + algorithm + " " + ShellQuote(source.string()) + " " +
                        ShellQuote(output.string()));
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    const std::string report = app::FormatReportLine(
        output.filename().string(), platform::FileSize(source), platform::FileSize(output));
    EXPECT_EQ(result.Out, report + "\nCompleted.\n");
    ExpectFaithful(source, output);
}

TEST(CliEndToEnd, ExtremeOnEveryRealFile) {
    const auto files = testsupport::CorpusFiles("real");
    if (files.empty()) {
        GTEST_SKIP() << "corpus folder ../shared/corpus/real is missing";
    }
    testsupport::TempDir dir;
    for (const auto& file : files) {
        RunSingle(dir, file, "extreme");
    }
}

// Jobs over the shared corpus with the real libraries; skipped when either is missing.
class CorpusJob : public ::testing::Test {
protected:
    void SetUp() override {
        const auto found = testsupport::CorpusDir();
        if (!found) {
            GTEST_SKIP() << "corpus folder ../shared/corpus is missing";
        }
        corpus = *found;
    }

    testsupport::TempDir dir;
    fs::path corpus;
};

TEST_F(CorpusJob, FlateAndRunLengthOnSmallRealFiles) {
    for (const char* name : {"quartz-image.pdf", "shared-mime-info-spec.pdf", "cairo-mixed.pdf"}) {
        const fs::path file = corpus / "real" / name;
        if (!fs::exists(file)) {
            continue;
        }
        for (const char* algorithm : {"flate", "runlength"}) {
            RunSingle(dir, file, algorithm);
        }
    }
}

// "Ultra Extreme" on every corpus file, one test each: whichever candidate wins (either
// library's output, or the source when none is smaller), the result is never larger, passes
// qpdf's check whenever the source does and renders like it. Files the secondary library
// cannot read, and encrypted ones, still end in a correct result.
class UltraOnCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(UltraOnCorpus, NeverLargerAndFaithful) {
    testsupport::TempDir dir;
    RunSingle(dir, GetParam(), "ultra");
}

INSTANTIATE_TEST_SUITE_P(Files, UltraOnCorpus, ::testing::ValuesIn(testsupport::AllCorpusFiles()),
                         [](const auto& test) { return testsupport::CorpusTestName(test.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UltraOnCorpus);

// Folder jobs over the peer files, which are damaged, encrypted or unusual.
class PeerFolderJob : public CorpusJob {
protected:
    void SetUp() override {
        CorpusJob::SetUp();
        if (!IsSkipped() && !fs::is_directory(corpus / "peer")) {
            GTEST_SKIP() << "corpus folder ../shared/corpus/peer is missing";
        }
        source = corpus / "peer";
    }

    fs::path source;
};

// A folder job still reports every file, copies encrypted ones unchanged, and never makes a
// file larger.
TEST_F(PeerFolderJob, EveryFileReportedNoneLarger) {
    const fs::path output = dir / "out";
    const CliResult result =
        RunCli(dir, "--quiet " + ShellQuote(source.string()) + " " + ShellQuote(output.string()));
    ASSERT_EQ(result.Status, 0) << result.Err;
    const auto entries = platform::ScanFolder(source);
    const std::vector<std::string> lines = Lines(result.Out);
    ASSERT_EQ(lines.size(), entries.size() + 1);
    EXPECT_EQ(lines.back(), "Completed.");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        SCOPED_TRACE(entry.FileName);
        const fs::path out = output / entry.FileName;
        EXPECT_EQ(lines[i], app::FormatReportLine(entry.FileName, platform::FileSize(entry.Path()),
                                                  platform::FileSize(out)));
        EXPECT_LE(platform::FileSize(out), platform::FileSize(entry.Path()));
        if (entry.FileName.rfind("enc-", 0) == 0 || entry.FileName.rfind("V4", 0) == 0) {
            EXPECT_EQ(testsupport::ReadFileBytes(out), testsupport::ReadFileBytes(entry.Path()));
        }
    }
}

// "Smallest" runs on every file of a folder job: encrypted files are copied unchanged, and a
// compact result passes qpdf and renders like its source.
TEST_F(PeerFolderJob, SmallestOnEveryFile) {
    const fs::path output = dir / "out";
    const CliResult result =
        RunCli(dir, "--quiet --algorithm smallest --report-json - " + ShellQuote(source.string()) +
                        " " + ShellQuote(output.string()));
    ASSERT_EQ(result.Status, 0) << result.Err;
    const auto entries = platform::ScanFolder(source);
    const std::vector<std::string> lines = Lines(result.Out);
    ASSERT_EQ(lines.size(), entries.size());
    int compacted = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].FileName);
        const auto json = nlohmann::json::parse(lines[i]);
        const fs::path out = output / entries[i].FileName;
        EXPECT_EQ(json["algorithm"], "smallest");
        const std::string& name = entries[i].FileName;
        if (name.rfind("enc-", 0) == 0 || name.rfind("V4", 0) == 0) {
            EXPECT_EQ(testsupport::ReadFileBytes(out),
                      testsupport::ReadFileBytes(entries[i].Path()));
        }
        if (json["winner"] == "pdfs") {
            ++compacted;
            EXPECT_EQ(testsupport::ReadFileBytes(out).rfind("%PDF-1.", 0), 0u);
        }
        ExpectFaithful(entries[i].Path(), out);
    }
    EXPECT_GT(compacted, 0);
}

// --report-json gives one object per file that agrees with the files written; with "-" it
// replaces the text report on standard output. --explain puts one line per file on stderr.
TEST_F(PeerFolderJob, JsonReportAndExplanations) {
    const auto entries = platform::ScanFolder(source);
    const std::string paths =
        ShellQuote(source.string()) + " " + ShellQuote((dir / "out").string());

    const CliResult toStdout = RunCli(dir, "--quiet --explain --report-json - " + paths);
    ASSERT_EQ(toStdout.Status, 0) << toStdout.Err;
    const std::vector<std::string> lines = Lines(toStdout.Out);
    ASSERT_EQ(lines.size(), entries.size());
    const std::vector<std::string> explained = Lines(toStdout.Err);
    ASSERT_EQ(explained.size(), entries.size()) << toStdout.Err;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].FileName);
        const auto json = nlohmann::json::parse(lines[i]);
        const fs::path out = dir / "out" / entries[i].FileName;
        EXPECT_EQ(json["source"], entries[i].Path().string());
        EXPECT_EQ(json["destination"], out.string());
        EXPECT_EQ(json["source_bytes"], platform::FileSize(entries[i].Path()));
        EXPECT_EQ(json["output_bytes"], platform::FileSize(out));
        EXPECT_EQ(json["algorithm"], "extreme");
        const bool encrypted = entries[i].FileName.rfind("enc-", 0) == 0;
        if (encrypted) {
            EXPECT_EQ(json["reason"], "encrypted");
            EXPECT_EQ(explained[i], "  copied unchanged: encrypted");
        }
        if (json["reason"].is_null()) {
            EXPECT_EQ(json["candidates"].begin().key(), "pdf0");
            const bool kept = json["winner"] == "source kept";
            EXPECT_EQ(kept, json["output_bytes"] == json["source_bytes"]);
            EXPECT_EQ(explained[i].rfind(kept ? "  kept the source: " : "  kept pdfc, ", 0), 0u)
                << explained[i];
        }
    }

    const fs::path report = dir / "report.jsonl";
    const CliResult toFile =
        RunCli(dir, "--quiet --report-json " + ShellQuote(report.string()) + " " + paths);
    ASSERT_EQ(toFile.Status, 0) << toFile.Err;
    EXPECT_EQ(Lines(toFile.Out).size(), entries.size() + 1);
    EXPECT_EQ(testsupport::ReadFileBytes(report), toStdout.Out);
}

// The whole corpus as one folder job: two files at once give the report and the bytes of
// one file at a time (with the clock pinned, since each save writes its date).
TEST_F(CorpusJob, TwoJobsGiveTheResultsOfOne) {
    std::vector<std::string> reports;
    for (const char* jobs : {"1", "2"}) {
        const CliResult result =
            RunCli(dir,
                   std::string("--quiet --jobs ") + jobs + " " + ShellQuote(corpus.string()) + " " +
                       ShellQuote((dir / jobs).string()),
                   {}, "SOURCE_DATE_EPOCH=1700000000 ");
        ASSERT_EQ(result.Status, 0) << result.Err;
        reports.push_back(result.Out);
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(Lines(reports[0]).size(), platform::ScanFolder(corpus).size() + 1);
    const auto names = platform::ScanFolder(dir / "1");
    EXPECT_EQ(names.size(), platform::ScanFolder(dir / "2").size());
    for (const auto& entry : names) {
        EXPECT_TRUE(testsupport::ReadFileBytes(entry.Path()) ==
                    testsupport::ReadFileBytes(dir / "2" / entry.FileName))
            << entry.FileName;
    }
}

// An existing output with --existing ask: the answer on the terminal decides.
TEST(CliEndToEnd, AskBeforeOverwriting) {
    const auto corpus = testsupport::CorpusDir();
    const fs::path source = corpus ? *corpus / "peer" / "big-ostream.pdf" : fs::path();
    if (!corpus || !fs::exists(source)) {
        GTEST_SKIP() << "corpus file ../shared/corpus/peer/big-ostream.pdf is missing";
    }
    testsupport::TempDir dir;
    const fs::path output = dir / "out.pdf";
    const std::string arguments = ShellQuote(source.string()) + " " + ShellQuote(output.string());
    struct AskCase {
        const char* name;
        std::string options;
        std::string answer;
        bool replaced;
        bool asked;
    };
    const AskCase cases[] = {
        {"answer_no", "--existing ask", "n\n", false, true},
        {"no_answer_means_no", "--existing ask", "", false, true},
        {"answer_yes", "--existing ask", "y\n", true, true},
        {"suppressed", "--existing ask --suppress-popups", "", true, false},
        {"skip", "--existing skip", "y\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::WriteFileBytes(output, "old"));
        const CliResult result = RunCli(dir, "--quiet " + c.options + " " + arguments, c.answer);
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(testsupport::ReadFileBytes(output) != "old", c.replaced);
        EXPECT_EQ(Lines(result.Out).size(), c.replaced ? 2u : 1u) << result.Out;
        EXPECT_EQ(result.Err.find("Overwite Confirmation: Destination file \"" + output.string() +
                                  "\" already exists. Do you want to overwrite it? [y/N] ") == 0,
                  c.asked)
            << result.Err;
    }
}

} // namespace
