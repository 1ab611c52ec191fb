// The last guard of every road: the winning candidate is read back and compared with the
// source before it replaces anything; a refused candidate is deleted and the next smallest is
// tried, else the source is kept.

#include "app/job/job_engine.h"
#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "platform/random_draw.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using fakes::FakePrimary;
using fakes::FakeSecondary;

const std::string kDifference = "page1/Contents: content differs at byte 3";

// "pdfa:140 pdfc:50 refused => pdfa": the candidates in the order compared, the refused ones
// marked, and the winner.
std::string Summary(const app::FileOutcome& outcome) {
    std::string text;
    for (const auto& candidate : outcome.Candidates) {
        text += candidate.Name + ":" + std::to_string(candidate.Bytes) +
                (candidate.Refused.empty() ? " " : " refused ");
        EXPECT_TRUE(candidate.Refused.empty() || candidate.Refused == kDifference);
    }
    return text + "=> " + outcome.Winner;
}

// What a single-file job left: the view's records and the fake primary library's calls.
struct GuardedJob {
    fakes::RecordingView View;
    std::vector<std::string> Calls;
};

// Runs `algorithm` on `source` (written as in.pdf) into out.pdf inside `dir`, with a fake
// primary library that keeps a quarter of a text and that `setup` adjusts.
GuardedJob RunGuardedJob(const testsupport::TempDir& dir, const std::string& source,
                         app::Algorithm algorithm, const std::function<void(FakePrimary&)>& setup) {
    platform::SetRandomSource([](std::int64_t) { return 0; });
    fs::create_directories(dir / "tmp");
    EXPECT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", source));
    app::JobSettings settings;
    settings.SourceFile = (dir / "in.pdf").string();
    settings.OutputLocation = (dir / "out.pdf").string();
    settings.Algorithm = algorithm;
    auto primary = std::make_unique<FakePrimary>();
    primary->Compress = [](const std::string& text) { return text.substr(0, text.size() / 4); };
    setup(*primary);
    FakePrimary& fake = *primary;
    GuardedJob job;
    app::JobEngine engine(settings, job.View,
                          app::Libraries{std::move(primary), std::make_unique<FakeSecondary>()});
    engine.SetTempFolder(dir / "tmp");
    engine.Run();
    platform::SetRandomSource({});
    job.Calls = fake.Calls;
    return job;
}

struct GuardCase {
    const char* name;
    app::Algorithm algorithm;
    std::vector<std::string> refused; // file name starts the fake's check refuses
    const char* summary;
    std::string output;               // expected destination
    std::vector<std::string> checked; // candidates read back, in order
};

TEST(ReadBackGuard, RefusedCandidatesFallBackToTheNextOrTheSource) {
    const std::string source(200, 's');
    // Primary compression keeps a quarter: pdfc 50 bytes; the decoded save is 400 bytes of
    // 'D', so pdfb is 100; the secondary library's recompression pdfa is 140 bytes of 'A'.
    const GuardCase cases[] = {
        {"extreme_accepted",
         app::Algorithm::Extreme,
         {},
         "pdf0:200 pdfc:50 => pdfc",
         std::string(50, 's'),
         {"pdfc"}},
        {"extreme_refused_keeps_source",
         app::Algorithm::Extreme,
         {"pdfc"},
         "pdf0:200 pdfc:50 refused => source kept",
         source,
         {"pdfc"}},
        {"ultra_smallest_refused_next_wins",
         app::Algorithm::UltraExtreme,
         {"pdfc"},
         "pdfa:140 pdfb:100 pdfc:50 refused => pdfb",
         std::string(100, 'D'),
         {"pdfc", "pdfb"}},
        {"ultra_two_refused_third_wins",
         app::Algorithm::UltraExtreme,
         {"pdfc", "pdfb"},
         "pdfa:140 pdfb:100 refused pdfc:50 refused => pdfa",
         std::string(140, 'A'),
         {"pdfc", "pdfb", "pdfa"}},
        {"ultra_all_refused_keeps_source",
         app::Algorithm::UltraExtreme,
         {"pdfa", "pdfb", "pdfc"},
         "pdfa:140 refused pdfb:100 refused pdfc:50 refused => source kept",
         source,
         {"pdfc", "pdfb", "pdfa"}},
        {"flate_refused_keeps_source",
         app::Algorithm::Flate,
         {"work.pdf"},
         "flate:140 refused => source kept",
         source,
         {"work.pdf.pdf"}},
        {"runlength_accepted",
         app::Algorithm::RunLength,
         {},
         "runlength:140 => runlength",
         std::string(140, 'A'),
         {"work.pdf.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const GuardedJob job = RunGuardedJob(dir, source, c.algorithm, [&](FakePrimary& fake) {
            for (const std::string& prefix : c.refused) {
                fake.Refusals[prefix] = kDifference;
            }
        });
        const fakes::RecordingView& view = job.View;

        ASSERT_EQ(view.Outcomes.size(), 1u);
        EXPECT_EQ(Summary(view.Outcomes[0]), c.summary);
        EXPECT_EQ(testsupport::ReadFileBytes(dir / "out.pdf"), c.output);
        std::vector<std::string> checks;
        for (const std::string& call : job.Calls) {
            if (call.rfind("verify ", 0) == 0) {
                checks.push_back(call);
            }
        }
        ASSERT_EQ(checks.size(), c.checked.size());
        for (std::size_t i = 0; i < checks.size(); ++i) {
            EXPECT_EQ(checks[i].rfind("verify " + c.checked[i], 0), 0u) << checks[i];
            EXPECT_NE(checks[i].find(" against in.pdf"), std::string::npos) << checks[i];
        }
        // The report line keeps its form; nothing is left beside the output or in the
        // temporary folder, refused candidates included.
        ASSERT_EQ(view.Reports.size(), 1u);
        EXPECT_EQ(view.Reports[0], app::FormatReportLine("out.pdf", 200, c.output.size()));
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
        EXPECT_FALSE(fs::exists(dir / "out.pdf.tmp.pdf"));
        EXPECT_FALSE(fs::exists(dir / "out.pdf.tmp"));
    }
}

} // namespace

namespace {

app::DocumentClaims PdfaClaims(const std::string& version, bool objectStreams = false) {
    app::DocumentClaims claims;
    claims.Readable = true;
    claims.PdfaPart = "1";
    claims.PdfaConformance = "B";
    claims.Version = version;
    claims.ObjectStreams = objectStreams;
    return claims;
}

// A source that claims a standard refuses every candidate that would break the claim, on
// every road: the next candidate is tried, else the source is kept.
TEST(ReadBackGuard, CandidatesThatBreakAClaimedStandardAreRefused) {
    const std::string source(200, 's');
    app::DocumentClaims dropped;
    dropped.Readable = true;
    dropped.Version = "1.4";
    struct ClaimCase {
        const char* name;
        app::Algorithm algorithm;
        std::map<std::string, app::DocumentClaims> candidates;
        std::string winner;
        std::map<std::string, std::string> refused; // candidate name: the reason given
    };
    const ClaimCase cases[] = {
        {"ultra_falls_back_to_the_candidate_that_keeps_it",
         app::Algorithm::UltraExtreme,
         {{"pdfc", PdfaClaims("1.5")}, {"pdfb", dropped}, {"pdfa", PdfaClaims("1.4")}},
         "pdfa",
         {{"pdfc", "PDF/A-1B allows PDF 1.4, not 1.5"},
          {"pdfb", "claims no standard where the source claims PDF/A-1B"}}},
        {"extreme_keeps_the_source",
         app::Algorithm::Extreme,
         {{"pdfc", PdfaClaims("1.4", true)}},
         app::FileOutcome::kSourceKept,
         {{"pdfc", "PDF/A-1B allows no object streams"}}},
        {"flate_keeps_the_source",
         app::Algorithm::Flate,
         {{"work", PdfaClaims("1.6")}},
         app::FileOutcome::kSourceKept,
         {{"flate", "PDF/A-1B allows PDF 1.4, not 1.6"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const GuardedJob job = RunGuardedJob(dir, source, c.algorithm, [&](FakePrimary& fake) {
            fake.Claims = c.candidates;
            fake.Claims["in.pdf"] = PdfaClaims("1.4");
        });
        ASSERT_EQ(job.View.Outcomes.size(), 1u);
        const app::FileOutcome& outcome = job.View.Outcomes[0];
        EXPECT_EQ(outcome.Winner, c.winner);
        std::map<std::string, std::string> refused;
        for (const auto& candidate : outcome.Candidates) {
            if (!candidate.Refused.empty()) {
                refused[candidate.Name] = candidate.Refused;
            }
        }
        EXPECT_EQ(refused, c.refused);
        if (c.winner == app::FileOutcome::kSourceKept) {
            EXPECT_EQ(testsupport::ReadFileBytes(dir / "out.pdf"), source);
        }
    }
}

} // namespace
