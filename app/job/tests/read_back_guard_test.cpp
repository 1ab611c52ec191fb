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
        {"extreme_accepted", app::Algorithm::Extreme, {}, "pdf0:200 pdfc:50 => pdfc", std::string(50, 's'), {"pdfc"}},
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
        platform::SetRandomSource([](std::int64_t) { return 0; });
        testsupport::TempDir dir;
        fs::create_directories(dir / "tmp");
        ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", source));
        app::JobSettings settings;
        settings.SourceFile = (dir / "in.pdf").string();
        settings.OutputLocation = (dir / "out.pdf").string();
        settings.Algorithm = c.algorithm;
        auto primary = std::make_unique<FakePrimary>();
        primary->Compress = [](const std::string& text) { return text.substr(0, text.size() / 4); };
        for (const std::string& prefix : c.refused) {
            primary->Refusals[prefix] = kDifference;
        }
        FakePrimary& fake = *primary;
        fakes::RecordingView view;
        app::JobEngine engine(
            settings, view, app::Libraries{std::move(primary), std::make_unique<FakeSecondary>()});
        engine.SetTempFolder(dir / "tmp");
        engine.Run();
        platform::SetRandomSource({});

        ASSERT_EQ(view.Outcomes.size(), 1u);
        EXPECT_EQ(Summary(view.Outcomes[0]), c.summary);
        EXPECT_EQ(testsupport::ReadFileBytes(dir / "out.pdf"), c.output);
        std::vector<std::string> checks;
        for (const std::string& call : fake.Calls) {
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
