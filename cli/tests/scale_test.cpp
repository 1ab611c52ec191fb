// The recipes of docs/scale.md run for real on this machine: GNU parallel with this machine
// as its only host, and the shards of an Indexed Job one after another. Both give the bytes
// and the report totals of one folder job with --jobs 1.

#include "platform/folder_scan.h"
#include "run_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::ShellQuote;

// Copies the real corpus into two input subfolders, runs one sequential folder job as the
// reference, then runs the two shell scripts under docs/scale and requires the same output bytes
// and report totals. SetUp builds the input tree and the reference results. Sum reduces JSON
// report lines to a file count and two byte totals. ExpectSameFiles compares each recipe output
// with its reference file. Environment passes the CLI path and this pinned SOURCE_DATE_EPOCH to
// the scripts, the same clock the reference run used, so both runs see the same time.
constexpr const char* kPinnedClock = "SOURCE_DATE_EPOCH=1700000000 ";

struct ReportTotals {
    std::size_t Files = 0;
    std::int64_t SourceBytes = 0;
    std::int64_t OutputBytes = 0;
    bool operator==(const ReportTotals&) const = default;
};

// Sums JSON report lines as a script would.
ReportTotals Sum(const std::string& lines) {
    ReportTotals totals;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        // Every line must parse as JSON; parse throws on anything else, which fails the test.
        const auto json = nlohmann::json::parse(line);
        ++totals.Files;
        totals.SourceBytes += json["source_bytes"].get<std::int64_t>();
        totals.OutputBytes += json["output_bytes"].get<std::int64_t>();
    }
    return totals;
}

class ScaleRecipes : public ::testing::Test {
protected:
    void SetUp() override {
        const auto files = testsupport::CorpusFiles("real");
        if (files.empty()) {
            GTEST_SKIP() << "corpus folder ../shared/corpus/real is missing";
        }
        // Two subfolders, and a name with a space, so the recipes keep the tree and quote.
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Even indices go to "a" and odd ones to "b b": with three files that is a, b b, a.
            const fs::path folder = m_dir / "in" / (i % 2 == 0 ? "a" : "b b");
            fs::create_directories(folder);
            m_relative.push_back(fs::path(i % 2 == 0 ? "a" : "b b") /
                                 (i == 0 ? "first file.pdf" : files[i].filename().string()));
            fs::copy_file(files[i], m_dir / "in" / m_relative.back());
        }
        // --jobs 1 with the pinned clock makes this the reference run that both recipes are
        // measured against.
        const clitest::CliResult one =
            clitest::RunCli(m_dir,
                            "--quiet --jobs 1 --report-json " + Quoted("one.jsonl") + " " +
                                Quoted("in") + " " + Quoted("one"),
                            {}, kPinnedClock);
        ASSERT_EQ(one.Status, 0) << one.Err;
        m_oneTotals = Sum(testsupport::ReadFileBytes(m_dir / "one.jsonl"));
        // The reference report must have one line per corpus file.
        ASSERT_EQ(m_oneTotals.Files, files.size());
    }

    std::string Quoted(const std::string& name) const {
        return ShellQuote((m_dir / name).string());
    }
    std::string Script(const std::string& name) const {
        return ShellQuote(std::string(UZ_SOURCE_DIR) + "/docs/scale/" + name);
    }
    std::string Environment() const {
        return kPinnedClock + std::string("UZEREDIDIZ_CLI=") + ShellQuote(UZ_CLI_PATH) + " ";
    }
    // Every result of the recipe under `output` has the bytes of the --jobs 1 result.
    void ExpectSameFiles(const std::string& output) const {
        for (const auto& relative : m_relative) {
            SCOPED_TRACE(relative.string());
            const std::string ours = testsupport::ReadFileBytes(m_dir / output / relative);
            // The read must not be empty, so two reads that both come back empty cannot pass as
            // equal.
            EXPECT_FALSE(ours.empty());
            // The reference is looked up by file name alone under one/, while the recipe output
            // keeps the subfolder.
            EXPECT_TRUE(ours == testsupport::ReadFileBytes(m_dir / "one" / relative.filename()));
        }
    }

    testsupport::TempDir m_dir;
    std::vector<fs::path> m_relative;
    ReportTotals m_oneTotals;
};

TEST_F(ScaleRecipes, GnuParallelOnThisMachine) {
    if (!testsupport::HaveProgram("parallel")) {
        GTEST_SKIP() << "GNU parallel is not installed";
    }
    // For GNU parallel, a hosts file whose single entry is ':' means the local machine only.
    ASSERT_TRUE(testsupport::WriteFileBytes(m_dir / "hosts", ":\n"));
    const std::string command = Environment() + Script("uzeredidiz-parallel.sh") + " " +
                                Quoted("in") + " " + Quoted("many") + " " + Quoted("hosts") + " >" +
                                Quoted("many.jsonl") + " 2>" + Quoted("err.txt");
    ASSERT_EQ(testsupport::RunCommand(command), 0) << testsupport::ReadFileBytes(m_dir / "err.txt");
    // Comparing totals makes the check independent of the order in which report lines arrive.
    EXPECT_EQ(Sum(testsupport::ReadFileBytes(m_dir / "many.jsonl")), m_oneTotals);
    ExpectSameFiles("many");
}

TEST_F(ScaleRecipes, IndexedJobShards) {
    std::string list;
    for (const auto& relative : m_relative) {
        list += relative.string() + "\n";
    }
    ASSERT_TRUE(testsupport::WriteFileBytes(m_dir / "files.txt", list));
    std::string reports;
    // Three shards run one after another, each with its own JOB_COMPLETION_INDEX.
    for (const char* index : {"0", "1", "2"}) {
        const std::string command = Environment() + "SHARDS=3 JOB_COMPLETION_INDEX=" + index + " " +
                                    Script("uzeredidiz-shard.sh") + " " + Quoted("files.txt") +
                                    " " + Quoted("in") + " " + Quoted("shards") + " 2>" +
                                    Quoted("err.txt");
        ASSERT_EQ(testsupport::RunCommand(command), 0)
            << testsupport::ReadFileBytes(m_dir / "err.txt");
        const std::string shard = testsupport::ReadFileBytes(
            m_dir / "shards" / "reports" / ("shard-" + std::string(index) + ".jsonl"));
        // Shard k of 3 must get (n + 2 - k) / 3 files, the count of indices equal to k modulo 3:
        // with 5 files, shards 0, 1 and 2 get 2, 2 and 1.
        EXPECT_EQ(Sum(shard).Files, (m_relative.size() + 2 - std::stoul(index)) / 3);
        reports += shard;
    }
    // The concatenated shard reports must add up to the reference totals.
    EXPECT_EQ(Sum(reports), m_oneTotals);
    ExpectSameFiles("shards");
}

} // namespace
