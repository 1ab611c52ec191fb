// What a job must never do to the user's files: replace a source or an earlier result, touch
// a file beside a destination, leave work files behind, or let one odd entry end a folder job.
// Real folders on disk; the libraries are the fakes, whose "compression" halves the text.

#include "app/job/job_engine.h"
#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "platform/random_draw.h"
#include "platform/safe_files.h"
#include "testsupport/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fakes::FakePrimary;
using fakes::FakeSecondary;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class JobSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixed draws: every job would pick the same candidate names.
        platform::SetRandomSource([](std::int64_t) { return 0; });
        fs::create_directories(m_dir / "tmp");
    }
    void TearDown() override { platform::SetRandomSource({}); }

    void Write(const std::string& name, const std::string& text) {
        fs::create_directories((m_dir / name).parent_path());
        ASSERT_TRUE(WriteFileBytes(m_dir / name, text));
    }
    std::string Read(const std::string& name) const { return ReadFileBytes(m_dir / name); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs a folder job from `source` into `output` with the fakes; answers the report.
    std::vector<std::string> RunFolder(const std::string& source, const std::string& output) {
        app::JobSettings settings;
        settings.SourceMode = app::SourceMode::Folder;
        settings.SourceFolder = Path(source);
        settings.OutputLocation = Path(output);
        return Run(settings);
    }
    std::vector<std::string> Run(const app::JobSettings& settings) {
        fakes::RecordingView view;
        app::JobEngine engine(
            settings, view,
            app::Libraries{std::make_unique<FakePrimary>(), std::make_unique<FakeSecondary>()});
        engine.SetTempFolder(m_dir / "tmp");
        engine.Run();
        EXPECT_TRUE(view.Completed);
        return view.Reports;
    }

    // Every file under the test folder, relative, with its text.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path())) {
            if (entry.is_regular_file()) {
                files[fs::relative(entry.path(), m_dir.Path()).string()] =
                    ReadFileBytes(entry.path());
            }
        }
        return files;
    }

    testsupport::TempDir m_dir;
};

const std::string kA(100, 'a');
const std::string kB(100, 'b');
const std::string kHalfA(50, 'a');

// A destination that is another source of the job, or that the job already wrote, is left
// with a line saying why, and the job goes on; compressing a file in its own place is fine.
TEST_F(JobSafetyTest, NeverReplacesASourceOrAnEarlierResult) {
    struct ClashCase {
        const char* name;
        std::map<std::string, std::string> sources;
        const char* output;
        std::map<std::string, std::string> after; // every file once the job is done
        std::vector<std::string> report;          // with "@" for the test folder
    };
    const ClashCase cases[] = {
        // Subfolders come first: sub/report.pdf would land on report.pdf, still to be done.
        {"into_its_own_folder",
         {{"S/report.pdf", kA}, {"S/sub/report.pdf", kB}},
         "S",
         {{"S/report.pdf", kHalfA}, {"S/sub/report.pdf", kB}},
         {"@/S/report.pdf not replaced: it is a source of this job",
          "report.pdf 100==>50 bytes [50.00%]"}},
        {"one_name_twice",
         {{"S/x/report.pdf", kA}, {"S/y/report.pdf", kB}},
         "out",
         {{"S/x/report.pdf", kA}, {"S/y/report.pdf", kB}, {"out/report.pdf", kHalfA}},
         {"report.pdf 100==>50 bytes [50.00%]",
          "@/out/report.pdf not replaced: this job wrote it from another source"}},
        // The output folder inside the source folder: its result of x is a source too.
        {"output_inside_the_source",
         {{"S/out/a.pdf", kB}, {"S/a.pdf", kA}},
         "S/out",
         {{"S/out/a.pdf", std::string(50, 'b')}, {"S/a.pdf", kA}},
         {"a.pdf 100==>50 bytes [50.00%]",
          "@/S/out/a.pdf not replaced: this job wrote it from another source"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "S");
        fs::remove_all(m_dir / "out");
        for (const auto& [name, text] : c.sources) {
            Write(name, text);
        }
        std::vector<std::string> report = RunFolder("S", c.output);
        for (std::string& line : report) {
            if (line.rfind(m_dir.Path().string(), 0) == 0) {
                line = "@" + line.substr(m_dir.Path().string().size());
            }
        }
        EXPECT_EQ(report, c.report);
        auto files = Files();
        EXPECT_EQ(files, c.after);
    }
}

// Files of the user's named like the old working files or like candidates, beside the
// destination or in the temporary folder, are never touched; nothing of the job's stays.
TEST_F(JobSafetyTest, NeighboursAndTemporaryFolderAreLeftAlone) {
    const std::map<std::string, std::string> neighbours = {{"out/a.pdf.tmp", "mine"},
                                                           {"out/a.pdf.tmp.pdf", "mine too"},
                                                           {"tmp/pdf01000.pdf", "drawn"},
                                                           {"tmp/pdfc5000.pdf", "drawn too"},
                                                           {"out/.uzeredidiz-x.part", "?"}};
    for (const auto& [name, text] : neighbours) {
        Write(name, text);
    }
    Write("S/a.pdf", kA);
    for (const app::Algorithm algorithm :
         {app::Algorithm::Flate, app::Algorithm::Extreme, app::Algorithm::UltraExtreme}) {
        SCOPED_TRACE(app::AlgorithmName(algorithm));
        app::JobSettings settings;
        settings.SourceFile = Path("S/a.pdf");
        settings.OutputLocation = Path("out/a.pdf");
        settings.Algorithm = algorithm;
        Run(settings);
        auto expected = neighbours;
        expected["S/a.pdf"] = kA;
        expected["out/a.pdf"] = Read("out/a.pdf");
        EXPECT_EQ(Files(), expected);
        EXPECT_LT(Read("out/a.pdf").size(), kA.size());
        // Only the user's files are left in the temporary folder: the job's folder went.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "tmp"), fs::directory_iterator()),
                  2);
    }
}

// Job folders of processes that are gone are removed at the next start; a folder whose job
// still holds its lock, or one just made and not locked yet, stays.
TEST_F(JobSafetyTest, AbandonedJobFoldersGoAtTheNextStart) {
    const fs::path tmp = m_dir / "tmp";
    const auto makeFolder = [&](const std::string& name, bool withLock) {
        fs::create_directories(tmp / name);
        ASSERT_TRUE(WriteFileBytes(tmp / name / "pdfc5000.pdf", "candidate"));
        if (withLock) {
            ASSERT_TRUE(WriteFileBytes(tmp / name / ".lock", ""));
        }
    };
    makeFolder("uzeredidiz-job-killed", true);
    makeFolder("uzeredidiz-job-running", true);
    makeFolder("uzeredidiz-job-justmade", false);
    makeFolder("uzeredidiz-job-oldunlocked", false);
    makeFolder("not-a-job-folder", true);
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    fs::last_write_time(tmp / "uzeredidiz-job-oldunlocked", old);
    const int held = ::open((tmp / "uzeredidiz-job-running/.lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    Write("S/a.pdf", kA);
    RunFolder("S", "out");
    ::close(held);

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"not-a-job-folder", "uzeredidiz-job-justmade",
                                              "uzeredidiz-job-running"}));
}

// Odd entries of a source folder each get a line; the files after them are still done.
TEST_F(JobSafetyTest, OddEntriesAreReportedAndTheJobGoesOn) {
    Write("S/a.pdf", kA);
    Write("S/z.pdf", kB);
    fs::create_symlink(m_dir / "S/m.pdf", m_dir / "S/loop.pdf");
    fs::create_symlink(m_dir / "S/loop.pdf", m_dir / "S/m.pdf");
    fs::create_symlink(m_dir / "S/none.pdf", m_dir / "S/dangling.pdf");
    fs::create_symlink("/dev/zero", m_dir / "S/zero.pdf");
    ASSERT_EQ(::mkfifo((m_dir / "S/fifo.pdf").c_str(), 0600), 0);
    const std::vector<std::string> report = RunFolder("S", "out");
    const std::string s = Path("S");
    EXPECT_EQ(report, (std::vector<std::string>{
                          s + "/dangling.pdf left: a link that leads nowhere",
                          s + "/fifo.pdf left: not a regular file",
                          s + "/loop.pdf left: a link loop",
                          s + "/m.pdf left: a link loop",
                          s + "/zero.pdf left: not a regular file",
                          "a.pdf 100==>50 bytes [50.00%]",
                          "z.pdf 100==>50 bytes [50.00%]",
                      }));
}

// A file whose destination cannot be written fails alone in a folder job: its line names the
// file and the system's reason, and the next file is done.
TEST_F(JobSafetyTest, FileThatFailsDoesNotEndTheFolderJob) {
    Write("S/a.pdf", kA);
    Write("S/b.pdf", kB);
    Write("S/c.pdf", kA);
    fs::create_directories(m_dir / "out/b.pdf/inside"); // a folder where b's result would go
    const auto report = RunFolder("S", "out");
    EXPECT_EQ(report,
              (std::vector<std::string>{
                  "a.pdf 100==>50 bytes [50.00%]",
                  "b.pdf failed: Cannot write \"" + Path("out/b.pdf") + "\": Is a directory",
                  "c.pdf 100==>50 bytes [50.00%]",
              }));
    EXPECT_TRUE(fs::is_directory(m_dir / "out/b.pdf/inside"));
}

// Names are bytes: one that is not UTF-8 is compressed like any other and reported readably,
// and a newline in a name does not split its report line.
TEST_F(JobSafetyTest, NamesAreBytesAndReportedReadably) {
    Write("S/caf\xE9.pdf", kA);
    Write("S/two\nlines.pdf", kB);
    const auto report = RunFolder("S", "out\xE9");
    EXPECT_EQ(report, (std::vector<std::string>{"caf\\xE9.pdf 100==>50 bytes [50.00%]",
                                                "two\\nlines.pdf 100==>50 bytes [50.00%]"}));
    EXPECT_EQ(Read("out\xE9/caf\xE9.pdf"), kHalfA);
    EXPECT_EQ(Read("out\xE9/two\nlines.pdf"), std::string(50, 'b'));
}

} // namespace
