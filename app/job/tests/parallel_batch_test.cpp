// Folder jobs on several threads: the same report, outcomes and files as one thread, failures
// that leave the other files done, and stops.

#include "app/job/parallel_batch.h"

#include "app/job/job_aborted.h"
#include "app/job/job_engine.h"
#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "platform/random_draw.h"

#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;
using fakes::FakePrimary;
using fakes::FakeSecondary;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

app::Libraries FakeLibraries() {
    return app::Libraries{std::make_unique<FakePrimary>(), std::make_unique<FakeSecondary>()};
}

std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
        }
    }
    return files;
}

std::string Summary(const app::FileOutcome& outcome) {
    std::string text = outcome.Source + " -> " + outcome.Destination + " " +
                       std::to_string(outcome.OutputBytes) + " " + outcome.Winner + " " +
                       outcome.Reason;
    for (const auto& candidate : outcome.Candidates) {
        text += " " + candidate.Name + ":" + std::to_string(candidate.Bytes);
    }
    return text;
}

class ParallelBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every thread draws the same temporary names: only private folders keep them apart.
        platform::SetRandomSource([](std::int64_t) { return 0; });
        fs::create_directories(m_dir / "tmp");
        m_settings.SourceMode = app::SourceMode::Folder;
        m_settings.SourceFolder = (m_dir / "src").string();
        m_settings.Algorithm = app::Algorithm::Extreme;
    }
    void TearDown() override { platform::SetRandomSource({}); }

    void Write(const std::string& name, const std::string& text) {
        fs::create_directories((m_dir / name).parent_path());
        ASSERT_TRUE(WriteFileBytes(m_dir / name, text));
    }
    // The batch into `output` with `jobs` threads.
    void RunBatch(fakes::RecordingView& view, const std::string& output, int jobs) {
        m_settings.OutputLocation = (m_dir / output).string();
        app::ParallelBatch batch(m_settings, view, jobs, FakeLibraries);
        batch.SetTempFolder(m_dir / "tmp");
        batch.Run();
    }

    testsupport::TempDir m_dir;
    app::JobSettings m_settings;
};

// Files of several sizes and kinds, two pairs with one name in different folders (so one
// destination), over existing outputs: every thread count gives what one thread gives.
TEST_F(ParallelBatchTest, SameResultsAsOneThread) {
    for (int i = 0; i < 12; ++i) {
        Write("src/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".pdf",
              std::string(static_cast<std::size_t>(100 + 37 * i), static_cast<char>('a' + i)));
    }
    Write("src/x/same.pdf", std::string(300, 'x'));
    Write("src/y/same.pdf", std::string(500, 'y'));
    Write("src/z/same.pdf", std::string(700, 'z'));
    Write("src/enc.pdf", FakePrimary::kEncrypted + std::string(50, '.'));
    Write("src/broken.pdf", FakePrimary::kBroken + std::string(50, '.'));

    m_settings.OutputLocation = (m_dir / "one").string();
    fakes::RecordingView oneView;
    app::JobEngine engine(m_settings, oneView, FakeLibraries());
    engine.SetTempFolder(m_dir / "tmp");
    engine.Run();
    ASSERT_EQ(oneView.Reports.size(), 17u);
    const auto expectedFiles = FilesUnder(m_dir / "one");
    // The first of the three keeps the destination; the job never replaces its own result.
    EXPECT_EQ(expectedFiles.at("same.pdf"), std::string(150, 'x'));

    for (const int jobs : {1, 2, 4, 8}) {
        SCOPED_TRACE(jobs);
        const std::string output = "out" + std::to_string(jobs);
        fakes::RecordingView view;
        RunBatch(view, output, jobs);
        std::vector<std::string> expectedReports = oneView.Reports;
        for (std::string& line : expectedReports) {
            const std::string one = (m_dir / "one").string();
            if (line.rfind(one, 0) == 0) {
                line.replace(0, one.size(), (m_dir / output).string());
            }
        }
        EXPECT_EQ(view.Reports, expectedReports);
        ASSERT_EQ(view.Outcomes.size(), oneView.Outcomes.size());
        for (std::size_t i = 0; i < view.Outcomes.size(); ++i) {
            std::string expected = Summary(oneView.Outcomes[i]);
            const std::string one = (m_dir / "one").string();
            expected.replace(expected.find(one), one.size(), (m_dir / output).string());
            EXPECT_EQ(Summary(view.Outcomes[i]), expected);
        }
        EXPECT_EQ(FilesUnder(m_dir / output), expectedFiles);
        EXPECT_TRUE(view.Completed);
        EXPECT_EQ(view.Statuses.back(), "Completed.");
        EXPECT_EQ(view.OverallPositions.back(), 100);
        EXPECT_EQ(FilesUnder(m_dir / "tmp"), (std::map<std::string, std::string>{}));
        EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
    }
}

// A file whose job fails is reported as failed and leaves no report line; the others are done.
TEST_F(ParallelBatchTest, AFailedFileLeavesTheOthersDone) {
    for (const char* name : {"src/a.pdf", "src/b.pdf", "src/c.pdf"}) {
        Write(name, std::string(100, 'x'));
    }
    fs::create_directories(m_dir / "out" / "b.pdf"); // a folder where the result should go
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        fakes::RecordingView view;
        RunBatch(view, "out", jobs);
        EXPECT_EQ(view.Reports, (std::vector<std::string>{"a.pdf 100==>50 bytes [50.00%]",
                                                          "c.pdf 100==>50 bytes [50.00%]"}));
        ASSERT_EQ(view.Outcomes.size(), 3u);
        EXPECT_TRUE(view.Outcomes[1].Failed());
        EXPECT_EQ(view.Outcomes[1].Source, (m_dir / "src" / "b.pdf").string());
        EXPECT_NE(view.Outcomes[1].Reason.find("b.pdf"), std::string::npos)
            << view.Outcomes[1].Reason;
        EXPECT_FALSE(view.Outcomes[0].Failed());
        EXPECT_TRUE(view.Completed);
        EXPECT_FALSE(fs::exists(m_dir / "out" / "b.pdf.tmp"));
    }
}

// A stop request lets the files in work finish and starts no other; the files done are
// reported in scan order and the view hears how many.
TEST_F(ParallelBatchTest, StopAndAbandon) {
    for (int i = 0; i < 8; ++i) {
        Write("src/f" + std::to_string(i) + ".pdf", std::string(100, 'x'));
    }
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(m_dir / "out");
        fakes::RecordingView view;
        m_settings.OutputLocation = (m_dir / "out").string();
        app::ParallelBatch* running = nullptr;
        // The first compression asks for the stop, from a worker thread.
        const auto stopping = [&running] {
            auto primary = std::make_unique<FakePrimary>();
            primary->Compress = [&running](const std::string& text) {
                running->RequestStop();
                return text.substr(0, text.size() / 2);
            };
            return app::Libraries{std::move(primary), std::make_unique<FakeSecondary>()};
        };
        app::ParallelBatch batch(m_settings, view, jobs, stopping);
        running = &batch;
        batch.SetTempFolder(m_dir / "tmp");
        batch.Run();
        EXPECT_FALSE(view.Completed);
        EXPECT_EQ(view.StoppedOf, 8);
        EXPECT_GE(view.StoppedAfter, 1);
        EXPECT_LE(view.StoppedAfter, jobs);
        EXPECT_EQ(static_cast<int>(view.Reports.size()), view.StoppedAfter);
        EXPECT_EQ(static_cast<int>(FilesUnder(m_dir / "out").size()), view.StoppedAfter);
        for (std::size_t i = 1; i < view.Reports.size(); ++i) {
            EXPECT_LT(view.Reports[i - 1], view.Reports[i]);
        }
    }

    // Abandoning gives up the files in work: no result, no work or temporary file.
    fs::remove_all(m_dir / "out");
    fakes::RecordingView view;
    m_settings.OutputLocation = (m_dir / "out").string();
    app::ParallelBatch batch(m_settings, view, 2, FakeLibraries);
    batch.SetTempFolder(m_dir / "tmp");
    view.OnYield = [] { throw app::JobAborted("stop now"); };
    EXPECT_THROW(batch.Run(), app::JobAborted);
    EXPECT_EQ(FilesUnder(m_dir / "out").size(), static_cast<std::size_t>(batch.FilesDone()));
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

// Files at once share the cores: the compact writer of each worker gets an equal part, so a
// batch runs no more compression threads than one file alone, and never none.
TEST(CompactThreadsPerWorker, SharesTheCores) {
    struct Case {
        int jobs;
        unsigned cores;
        unsigned threads;
    };
    const Case cases[] = {
        {1, 8, 8}, {2, 8, 4}, {3, 8, 2}, {8, 8, 1}, {16, 8, 1}, {4, 0, 1}, {0, 4, 4}, {-2, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.jobs) + " jobs on " + std::to_string(c.cores) + " cores");
        EXPECT_EQ(app::CompactThreadsPerWorker(c.jobs, c.cores), c.threads);
    }
}

} // namespace
