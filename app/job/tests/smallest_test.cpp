// "Smallest" through the job: the compact writer's candidate against the source's byte copy,
// read back with every object before it wins, for single files and folder jobs.

#include "app/job/job_engine.h"
#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "platform/random_draw.h"
#include "testsupport/pdf_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

namespace fs = std::filesystem;
using fakes::FakePrimary;
using fakes::FakeSecondary;
using fakes::Fault;

// The exact text the fake's check gives when it refuses. Every refused candidate in the table must
// carry it.
const std::string kRefusal = "/Root/Outlines/First/Title: (a) vs (b)";

// "pdf0:300 pdfs:100 refused => source kept (encrypted)".
std::string Summary(const app::FileOutcome& outcome) {
    std::string text;
    for (const auto& candidate : outcome.Candidates) {
        text += candidate.Name + ":" + std::to_string(candidate.Bytes) +
                (candidate.Refused.empty() ? " " : " refused ");
    }
    text += "=> " + outcome.Winner;
    // The reason is added in parentheses only when it is set, so most summaries end at the winner.
    if (!outcome.Reason.empty()) {
        text += " (" + outcome.Reason + ")";
    }
    return text;
}

// rfind(start, 0) can only match at position 0, so it is a prefix test. The matching calls keep
// their recorded order.
std::vector<std::string> CallsStarting(const FakePrimary& fake, const std::string& start) {
    std::vector<std::string> calls;
    std::copy_if(fake.Calls.begin(), fake.Calls.end(), std::back_inserter(calls),
                 [&](const std::string& call) { return call.rfind(start, 0) == 0; });
    return calls;
}

// Each test gets a fresh temporary folder with a tmp subfolder and has the algorithm preset to
// Smallest.
class SmallestJob : public ::testing::Test {
protected:
    void SetUp() override {
        // Every random draw returns 0. This keeps the temporary names the same from run to run, so
        // the exact call texts checked below can match.
        platform::SetRandomSource([](std::int64_t) { return 0; });
        fs::create_directories(m_dir / "tmp");
        m_settings.Algorithm = app::Algorithm::Smallest;
    }
    // The empty function puts the default random source back, so later tests are not affected.
    void TearDown() override { platform::SetRandomSource({}); }

    // Runs the job with a fake primary library prepared by `setup`; returns that fake.
    const FakePrimary& Run(const std::function<void(FakePrimary&)>& setup = {}) {
        auto primary = std::make_unique<FakePrimary>();
        // setup is optional; calling an empty std::function would throw.
        if (setup) {
            setup(*primary);
        }
        // The engine owns the fake once it is moved in. m_fake and m_engine outlive Run, so the
        // returned reference stays valid until the next Run replaces the engine.
        m_fake = primary.get();
        m_engine = std::make_unique<app::JobEngine>(
            m_settings, m_view,
            app::Libraries{std::move(primary), std::make_unique<FakeSecondary>()});
        // The temporary folder lives in m_dir, so each case can check that nothing was left in it.
        m_engine->SetTempFolder(m_dir / "tmp");
        m_engine->Run();
        return *m_fake;
    }

    testsupport::TempDir m_dir;
    app::JobSettings m_settings;
    fakes::RecordingView m_view;
    std::unique_ptr<app::JobEngine> m_engine;
    FakePrimary* m_fake = nullptr;
};

TEST_F(SmallestJob, KeepsTheCompactFileOnlyWhenStrictlySmallerAndReadBackEqual) {
    const std::string plain(300, 's');
    const std::string encrypted = FakePrimary::kEncrypted + std::string(290, '.');
    struct Case {
        const char* name;
        std::string source;
        std::function<void(FakePrimary&)> setup;
        const char* summary;
        std::string output;
        bool compacted; // the compact writer was asked
    };
    // Wraps a transform as the fake's Compact. The identity gives 300 bytes and doubling gives
    // 600; neither is strictly smaller than 300, so the byte copy wins.
    const auto compact = [](std::function<std::string(const std::string&)> f) {
        return [f](FakePrimary& p) { p.Compact = f; };
    };
    const Case cases[] = {
        {"smaller_wins", plain, {}, "pdf0:300 pdfs:100 => pdfs", std::string(100, 's'), true},
        {"equal_size_keeps_copy", plain, compact([](const std::string& t) { return t; }),
         "pdf0:300 pdfs:300 => source kept", plain, true},
        {"larger_keeps_copy", plain, compact([](const std::string& t) { return t + t; }),
         "pdf0:300 pdfs:600 => source kept", plain, true},
        {"write_fails_keeps_copy", plain,
         [](FakePrimary& p) {
             // A save that returns zero drops the candidate: only pdf0 appears, yet the compact
             // writer was still asked.
             p.SaveFaults = {{"pdfs", Fault::ReturnZero}};
         },
         "pdf0:300 => source kept", plain, true},
        {"write_throws_keeps_copy", plain,
         [](FakePrimary& p) {
             // A throwing save ends the same way as ReturnZero: the exception does not escape the
             // job and the copy is kept.
             p.SaveFaults = {{"pdfs", Fault::Throw}};
         },
         "pdf0:300 => source kept", plain, true},
        {"refused_keeps_copy", plain,
         [](FakePrimary& p) {
             // A refused candidate stays listed with its size but is marked refused, and the copy
             // wins.
             p.Refusals = {{"pdfs", kRefusal}};
         },
         "pdf0:300 pdfs:100 refused => source kept", plain, true},
        {"encrypted_passes_through", encrypted, {}, "=> source kept (encrypted)", encrypted, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is reset for each case, so Outcomes and Reports hold only this case's records.
        // in.pdf and out.pdf are overwritten in the shared folder.
        m_view = fakes::RecordingView();
        ASSERT_TRUE(testsupport::WriteFileBytes(m_dir / "in.pdf", c.source));
        m_settings.SourceFile = (m_dir / "in.pdf").string();
        m_settings.OutputLocation = (m_dir / "out.pdf").string();
        // The reference is used only within this iteration, because the next Run destroys this
        // engine and its fake.
        const FakePrimary& fake = Run(c.setup);

        EXPECT_EQ(testsupport::ReadFileBytes(m_dir / "out.pdf"), c.output);
        ASSERT_EQ(m_view.Outcomes.size(), 1u);
        const app::FileOutcome& outcome = m_view.Outcomes[0];
        EXPECT_EQ(Summary(outcome), c.summary);
        EXPECT_EQ(outcome.Algorithm, "smallest");
        for (const auto& candidate : outcome.Candidates) {
            EXPECT_TRUE(candidate.Refused.empty() || candidate.Refused == kRefusal);
        }
        // The compact writer is asked exactly once, even when its save fails, and never for an
        // encrypted source.
        EXPECT_EQ(CallsStarting(fake, "compact ").size(), c.compacted ? 1u : 0u);
        // Only a smaller candidate is read back, and then with every object.
        for (const std::string& check : CallsStarting(fake, "verify ")) {
            EXPECT_EQ(check, "verify pdfs7000.pdf against in.pdf with every object");
        }
        ASSERT_EQ(m_view.Reports.size(), 1u);
        // The report goes from the source size to the output size. For a kept copy both numbers
        // are the same.
        EXPECT_EQ(m_view.Reports[0],
                  app::FormatReportLine("out.pdf", static_cast<std::int64_t>(c.source.size()),
                                        static_cast<std::int64_t>(c.output.size())));
        // tmp must be empty even after a failed, thrown or refused candidate.
        EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
    }
}

// Every file of a folder job runs "Smallest" with the chosen effort; an encrypted one is
// copied unchanged. The file bar shows each file's progress under the overall position.
TEST_F(SmallestJob, FolderJobRunsItOnEveryFileWithTheChosenEffort) {
    fs::create_directories(m_dir / "src");
    ASSERT_TRUE(testsupport::WriteFileBytes(m_dir / "src/a.pdf", std::string(300, 'a')));
    const std::string encrypted = FakePrimary::kEncrypted + std::string(30, '.');
    ASSERT_TRUE(testsupport::WriteFileBytes(m_dir / "src/b.pdf", encrypted));
    ASSERT_TRUE(testsupport::WriteFileBytes(m_dir / "src/c.pdf", std::string(90, 'c')));
    m_settings.SourceMode = app::SourceMode::Folder;
    m_settings.SourceFolder = (m_dir / "src").string();
    m_settings.OutputLocation = (m_dir / "out").string();
    // Max effort must reach the compact writer, where it shows as "with max effort" in the call
    // text.
    m_settings.Effort = app::Effort::Max;
    const FakePrimary& fake = Run();

    // Only a.pdf and c.pdf are compacted, in name order, and encrypted b.pdf is skipped. Both
    // reuse the same temporary name, so nothing from a's run is left in the way of c's.
    EXPECT_EQ(CallsStarting(fake, "compact "),
              (std::vector<std::string>{"compact a.pdf to pdfs7000.pdf with max effort",
                                        "compact c.pdf to pdfs7000.pdf with max effort"}));
    // The fake keeps a third: 300 bytes become 100 and 90 become 30. The encrypted file is copied
    // byte for byte.
    EXPECT_EQ(testsupport::ReadFileBytes(m_dir / "out/a.pdf"), std::string(100, 'a'));
    EXPECT_EQ(testsupport::ReadFileBytes(m_dir / "out/b.pdf"), encrypted);
    EXPECT_EQ(testsupport::ReadFileBytes(m_dir / "out/c.pdf"), std::string(30, 'c'));
    ASSERT_EQ(m_view.Outcomes.size(), 3u);
    for (const auto& outcome : m_view.Outcomes) {
        EXPECT_EQ(outcome.Algorithm, "smallest");
    }
    // Outcomes follow file order, so index 1 is b.pdf.
    EXPECT_EQ(Summary(m_view.Outcomes[1]), "=> source kept (encrypted)");
    // The overall bar runs from 0 to 100. The file bar must reach 10 at some point, which shows
    // per-file progress is reported.
    EXPECT_EQ(m_view.OverallPositions.front(), 0);
    EXPECT_EQ(m_view.OverallPositions.back(), 100);
    EXPECT_NE(std::find(m_view.FilePositions.begin(), m_view.FilePositions.end(), 10),
              m_view.FilePositions.end());
}

// A folder job of "Smallest" is one the error hook resumes: a file whose reading raises a
// decompression error is copied unchanged and the batch goes on.
TEST_F(SmallestJob, ErrorHookResumesAFolderJob) {
    fs::create_directories(m_dir / "src");
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(m_dir / "src" / name, std::string(90, name[0])));
    }
    m_settings.SourceMode = app::SourceMode::Folder;
    m_settings.SourceFolder = (m_dir / "src").string();
    m_settings.OutputLocation = (m_dir / "out").string();
    // Loading b.pdf throws a decompression error, while a.pdf and c.pdf load normally.
    Run([](FakePrimary& p) { p.LoadFaults = {{"b.pdf", Fault::ThrowDecompress}}; });

    // a and c shrink from 90 to 30 bytes; b comes out as its unchanged 90-byte copy.
    EXPECT_EQ(testsupport::ReadFileBytes(m_dir / "out/a.pdf"), std::string(30, 'a'));
    EXPECT_EQ(testsupport::ReadFileBytes(m_dir / "out/b.pdf"), std::string(90, 'b'));
    EXPECT_EQ(testsupport::ReadFileBytes(m_dir / "out/c.pdf"), std::string(30, 'c'));
    // Completed shows that the batch finished instead of stopping at the failed file.
    EXPECT_TRUE(m_view.Completed);
}

// The real compact writer through the job: a file with uncompressed content streams comes
// out smaller and as a PDF 1.5 file. That output run again has little left to gain: it comes
// out no larger, and as its byte copy unless the new candidate won.
TEST(SmallestRealLibrary, ShrinksAFileAndNeverGrowsItsOwnOutput) {
    testsupport::TempDir dir;
    const std::string source = testsupport::TextPagesDocument(2);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", source));
    fs::create_directories(dir / "tmp");

    // Each call builds a new engine with the real libraries, checks that tmp was emptied, and uses
    // at(0) so a missing outcome throws rather than reading past the end.
    const auto runSmallest = [&](const fs::path& from, const fs::path& to) {
        app::JobSettings settings;
        settings.Algorithm = app::Algorithm::Smallest;
        settings.SourceFile = from.string();
        settings.OutputLocation = to.string();
        fakes::RecordingView view;
        app::JobEngine engine(settings, view, app::CreateLibraries());
        engine.SetTempFolder(dir / "tmp");
        engine.Run();
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
        return view.Outcomes.at(0);
    };
    // On a file with uncompressed content, the compact candidate must win and produce a smaller
    // file with a PDF 1.5 header.
    const app::FileOutcome first = runSmallest(dir / "in.pdf", dir / "once.pdf");
    EXPECT_EQ(first.Winner, "pdfs");
    const std::string once = testsupport::ReadFileBytes(dir / "once.pdf");
    EXPECT_LT(once.size(), source.size());
    EXPECT_EQ(once.rfind("%PDF-1.5", 0), 0u);

    // Run again on its own output, the job may keep the byte copy or let a strictly smaller pdfs
    // win, but it never grows the file.
    const app::FileOutcome second = runSmallest(dir / "once.pdf", dir / "twice.pdf");
    const std::string twice = testsupport::ReadFileBytes(dir / "twice.pdf");
    EXPECT_LE(twice.size(), once.size());
    if (second.Winner == app::FileOutcome::kSourceKept) {
        EXPECT_EQ(twice, once);
    } else {
        EXPECT_EQ(second.Winner, "pdfs");
        EXPECT_LT(twice.size(), once.size());
    }
}

} // namespace
