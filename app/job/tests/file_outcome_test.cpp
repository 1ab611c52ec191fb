// The per-file outcome the engine hands to its view: candidates compared, winner, and why a
// file was passed through or left alone.

#include "app/job/file_outcome.h"

#include "app/job/job_engine.h"
#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "platform/random_draw.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using fakes::FakePrimary;
using fakes::FakeSecondary;
using fakes::Fault;

// "pdf0:200 pdfc:100 => pdfc" for the candidates and the winner, then the reason if any.
std::string Summary(const app::FileOutcome& outcome) {
    // Each candidate prints as name:bytes and a space. With no candidates and an empty winner, the
    // text is "=>  (reason)" with two spaces, as the folder test expects.
    std::string text;
    for (const auto& candidate : outcome.Candidates) {
        text += candidate.Name + ":" + std::to_string(candidate.Bytes) + " ";
    }
    text += "=> " + outcome.Winner;
    if (!outcome.Reason.empty()) {
        text += " (" + outcome.Reason + ")";
    }
    return text;
}

struct OutcomeCase {
    const char* name;
    app::Algorithm algorithm;
    std::string source; // 200 bytes unless a marker makes it special
    std::function<void(FakePrimary&, FakeSecondary&)> setup;
    const char* summary;
};

TEST(FileOutcome, CandidatesWinnerAndReasonPerFile) {
    // The markers are padded so every source is 200 bytes: kEncrypted is 10 characters plus 190,
    // and kBroken is 7 plus 193.
    const std::string plain(200, 's');
    const std::string encrypted = FakePrimary::kEncrypted + std::string(190, '.');
    const std::string broken = FakePrimary::kBroken + std::string(193, '.');
    // With the default fakes, primary compression keeps half the text, so a 200-byte source gives
    // pdfc 100. The secondary saves 2n bytes decoded and 0.7n recompressed, so recompressed
    // candidates are 140.
    const OutcomeCase cases[] = {
        {"extreme_compressed", app::Algorithm::Extreme, plain, {}, "pdf0:200 pdfc:100 => pdfc"},
        {"extreme_larger_keeps_source", app::Algorithm::Extreme, plain,
         [](FakePrimary& p, FakeSecondary&) {
             // Doubling the text makes pdfc 400 bytes, twice the 200-byte source, so the source is
             // kept.
             p.Compress = [](const std::string& t) { return t + t; };
         },
         "pdf0:200 pdfc:400 => source kept"},
        // A failed save leaves no candidate to list.
        {"extreme_save_fails", app::Algorithm::Extreme, plain,
         [](FakePrimary& p, FakeSecondary&) {
             // The Throw fault first writes a one-byte partial pdfc file. The outcome must not
             // list it as a candidate.
             p.SaveFaults = {{"pdfc", Fault::Throw}};
         },
         "pdf0:200 => source kept"},
        // pdfa 140, pdfb half of a 300-byte decoded save, pdfc 100: pdfc is smallest.
        {"ultra_three_candidates", app::Algorithm::UltraExtreme, plain,
         [](FakePrimary&, FakeSecondary& s) {
             // This Save ignores the text, so each candidate's size depends only on whether
             // compression was set.
             s.Save = [](const std::string&, const fakes::SaveState& state) {
                 return std::string(state.Compressed ? 140 : 300, state.Compressed ? 'A' : 'D');
             };
         },
         "pdfa:140 pdfb:150 pdfc:100 => pdfc"},
        // With the default 400-byte decoded save, pdfb would be as large as the source: its
        // save is given up, so it is not listed.
        {"ultra_pdfb_not_smaller_not_listed",
         app::Algorithm::UltraExtreme,
         plain,
         {},
         "pdfa:140 pdfc:100 => pdfc"},
        {"flate_direct", app::Algorithm::Flate, plain, {}, "flate:140 => flate"},
        {"runlength_larger_kept_source", app::Algorithm::RunLength, plain,
         [](FakePrimary&, FakeSecondary& s) {
             s.Save = [](const std::string& t, const fakes::SaveState&) { return t + "x"; };
         },
         "runlength:201 => source kept"},
        {"encrypted", app::Algorithm::Extreme, encrypted, {}, "=> source kept (encrypted)"},
        {"unreadable",
         app::Algorithm::UltraExtreme,
         broken,
         {},
         "=> source kept (not a readable PDF)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The random source is pinned to 0 for the run and reset afterwards, so any draw the
        // engine makes returns 0 in every case.
        platform::SetRandomSource([](std::int64_t) { return 0; });
        testsupport::TempDir dir;
        fs::create_directories(dir / "tmp");
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", c.source));
        app::JobSettings settings;
        settings.SourceFile = (dir / "in.pdf").string();
        settings.OutputLocation = (dir / "out.pdf").string();
        settings.Algorithm = c.algorithm;
        auto primary = std::make_unique<FakePrimary>();
        auto secondary = std::make_unique<FakeSecondary>();
        if (c.setup) {
            c.setup(*primary, *secondary);
        }
        fakes::RecordingView view;
        // The fakes are moved into the engine, so setup has to run first. After this line the test
        // can no longer reach them.
        app::JobEngine engine(settings, view,
                              app::Libraries{std::move(primary), std::move(secondary)});
        engine.SetTempFolder(dir / "tmp");
        engine.Run();
        platform::SetRandomSource({});
        // Exactly one outcome is expected per source file, including when the source is kept.
        ASSERT_EQ(view.Outcomes.size(), 1u);
        const app::FileOutcome& outcome = view.Outcomes[0];
        EXPECT_EQ(Summary(outcome), c.summary);
        EXPECT_EQ(outcome.Source, settings.SourceFile);
        EXPECT_EQ(outcome.Destination, settings.OutputLocation);
        EXPECT_EQ(outcome.SourceBytes, static_cast<std::int64_t>(c.source.size()));
        // OutputBytes must match the file actually at the destination, whether that file is a
        // candidate or the kept source.
        EXPECT_EQ(outcome.OutputBytes, static_cast<std::int64_t>(fs::file_size(dir / "out.pdf")));
        // A single-file job names the chosen algorithm. The folder test below expects "extreme"
        // whatever was chosen.
        EXPECT_EQ(outcome.Algorithm, app::AlgorithmName(c.algorithm));
    }
}

// A destination left alone has no report line but still an outcome; a folder job names its
// algorithm "extreme" whatever was chosen.
TEST(FileOutcome, LeftAloneAndFolderJobs) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "tmp");
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "src/a.pdf", std::string(200, 's')));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "src/b.pdf", std::string(300, 's')));
    // b.pdf's destination already exists with the 3 bytes "old", while a.pdf has no destination
    // yet.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "out/b.pdf", "old"));
    app::JobSettings settings;
    settings.SourceMode = app::SourceMode::Folder;
    settings.SourceFolder = (dir / "src").string();
    settings.OutputLocation = (dir / "out").string();
    settings.Algorithm = app::Algorithm::UltraExtreme;
    // With Skip, b.pdf is expected to have no candidates or winner, the reason "skipped: exists",
    // OutputBytes 3 from the untouched file, and no failure.
    settings.ExistingPolicy = app::ExistingPolicy::Skip;
    fakes::RecordingView view;
    app::JobEngine engine(
        settings, view,
        app::Libraries{std::make_unique<FakePrimary>(), std::make_unique<FakeSecondary>()});
    engine.SetTempFolder(dir / "tmp");
    engine.Run();
    ASSERT_EQ(view.Outcomes.size(), 2u);
    // Only a.pdf produces a report line. The skipped file appears only through its outcome.
    EXPECT_EQ(view.Reports.size(), 1u);
    EXPECT_EQ(Summary(view.Outcomes[0]), "pdf0:200 pdfc:100 => pdfc");
    EXPECT_EQ(view.Outcomes[0].Algorithm, "extreme");
    EXPECT_EQ(Summary(view.Outcomes[1]), "=>  (skipped: exists)");
    EXPECT_EQ(view.Outcomes[1].OutputBytes, 3);
    EXPECT_FALSE(view.Outcomes[1].Failed());
}

} // namespace
