// Every road by which a library's output can reach a user, on every sound corpus file: the
// output must hold everything the source holds (testsupport::CompareLossless, which reads both
// files through qpdf and allows only the differences our writers make on purpose). One test per
// file and road, so ctest spreads the corpus over its workers.
//
// A source that qpdf --check does not find sound (errors, or warnings about what it had to
// repair) is skipped with that reason: a damaged file has no single right reading to compare
// with. Encrypted sources take only the job's roads, because the job passes
// them through unchanged and no library output of them reaches a user.

#include "app/job/job_engine.h"
#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_outcomes.h"
#include "testsupport/lossless_compare.h"
#include "testsupport/render_check.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Road {
    PrimarySave,      // the primary library loads and saves
    SecondaryDecoded, // the secondary library's save with every decodable filter removed
    FlateNone,        // ... then recompressed with Flate at each level
    FlateFastest,
    FlateDefault,
    FlateMaximum,
    RunLength, // ... or with RunLength
    JobFlate,  // the winner of each algorithm, as the job hands it to the user
    JobRunLength,
    JobExtreme,
    JobUltraExtreme,
    JobSmallest,
};

struct RoadInfo {
    Road Which;
    const char* Name;
    int Method; // the secondary library's compression (-1: none) or the job's algorithm number
    int Level;
};

constexpr RoadInfo kRoads[] = {
    {Road::PrimarySave, "primary_save", -1, 0},
    {Road::SecondaryDecoded, "decoded", -1, 0},
    {Road::FlateNone, "flate_none", 0, 0},
    {Road::FlateFastest, "flate_fastest", 0, 1},
    {Road::FlateDefault, "flate_default", 0, 2},
    {Road::FlateMaximum, "flate_maximum", 0, 3},
    {Road::RunLength, "runlength", 1, 0},
    {Road::JobFlate, "job_flate", 1, 0},
    {Road::JobRunLength, "job_runlength", 2, 0},
    {Road::JobExtreme, "job_extreme", 3, 0},
    {Road::JobUltraExtreme, "job_ultra_extreme", 4, 0},
    {Road::JobSmallest, "job_smallest", 5, 0},
};

void PrintTo(const RoadInfo& road, std::ostream* out) {
    *out << road.Name;
}

bool IsJobRoad(const RoadInfo& road) {
    return road.Which >= Road::JobFlate;
}

// Files our libraries read otherwise than qpdf does, so qpdf's reading of the source is not
// what the libraries were given.
const std::map<std::string, std::string> kReadingDiffers = {
    {"incremental-3.pdf",
     "an update frees the page's content stream; both libraries read the older object (as "
     "pdftoppm does) where qpdf reads null"},
};

const std::string* Listed(const std::map<std::string, std::string>& list, const fs::path& file) {
    const auto found = list.find(file.filename().string());
    return found == list.end() ? nullptr : &found->second;
}

// The primary library's plain save.
void SaveByPrimary(const fs::path& source, const fs::path& output) {
    app::Libraries libraries = app::CreateLibraries();
    ASSERT_EQ(libraries.Primary->LoadFromFile(source.string(), ""), 1);
    ASSERT_EQ(libraries.Primary->SaveToFile(output.string()), 1);
}

// The secondary library's save as the job runs it: filters decoded, then the compression.
void SaveBySecondary(const fs::path& source, const fs::path& output, const RoadInfo& road) {
    app::Libraries libraries = app::CreateLibraries();
    if (const char* refusal = testsupport::SecondaryRefusalOf(source)) {
        EXPECT_ANY_THROW(libraries.Secondary->LoadFromFile(source.string()))
            << "the secondary library loads it now: take it off its refusals";
        GTEST_SKIP() << "the secondary library refuses it: " << refusal;
    }
    ASSERT_TRUE(libraries.Secondary->LoadFromFile(source.string()));
    libraries.Secondary->EnableFilterDecoding();
    if (road.Method >= 0) {
        libraries.Secondary->SetCompression(road.Method, road.Level);
    }
    libraries.Secondary->SaveToFile(output.string(), 2);
}

// A single-file job with the wizard's defaults and the road's algorithm; returns the report
// line, which names sizes, so that a failure shows what the job chose.
std::string RunJob(const fs::path& source, const fs::path& output, const RoadInfo& road,
                   const fs::path& tempFolder) {
    app::JobSettings settings;
    settings.SourceFile = source.string();
    settings.OutputLocation = output.string();
    settings.Algorithm = static_cast<app::Algorithm>(road.Method);
    fakes::RecordingView view;
    app::JobEngine engine(settings, view, app::CreateLibraries());
    engine.SetTempFolder(tempFolder);
    engine.Run();
    return view.Reports.empty() ? std::string("no report line") : view.Reports.back();
}

using RoadCase = std::tuple<fs::path, RoadInfo>;

class LosslessRoads : public ::testing::TestWithParam<RoadCase> {};

TEST_P(LosslessRoads, OutputHoldsEverythingTheSourceHolds) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const auto& [source, road] = GetParam();
    const testsupport::CorpusFileOutcome* expected = testsupport::CorpusOutcomeOf(source);
    ASSERT_NE(expected, nullptr) << source << " is not in the corpus outcome table";
    const std::string password = expected->UserPassword;
    const testsupport::QpdfCheckResult check = testsupport::QpdfCheck(source, password);
    if (check.ExitCode != 0) {
        GTEST_SKIP() << "qpdf --check does not find the source sound (exit " << check.ExitCode
                     << ")";
    }

    if (const std::string* reason = Listed(kReadingDiffers, source)) {
        GTEST_SKIP() << *reason;
    }

    testsupport::TempDir dir;
    const fs::path output = dir / "output.pdf";
    std::string context = road.Name;
    if (road.Which == Road::PrimarySave) {
        SaveByPrimary(source, output);
    } else if (!IsJobRoad(road)) {
        SaveBySecondary(source, output, road);
    } else {
        context += ": " + RunJob(source, output, road, dir.Path());
    }
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // Smallest writes page descriptions in their shortest text: the same operators and
    // operands, not the same bytes.
    const auto content = road.Which == Road::JobSmallest ? testsupport::ContentComparison::Tokens
                                                         : testsupport::ContentComparison::Bytes;
    const testsupport::LosslessComparison result =
        testsupport::CompareLossless(source, output, password, content);
    EXPECT_TRUE(result.Lossless()) << context << "\n" << result.Report();
}

std::vector<RoadCase> Cases() {
    std::vector<RoadCase> cases;
    for (const fs::path& file : testsupport::AllCorpusFiles()) {
        const testsupport::CorpusFileOutcome* expected = testsupport::CorpusOutcomeOf(file);
        const bool loads =
            expected != nullptr && expected->Outcome != testsupport::CorpusOutcome::NotReadable;
        for (const RoadInfo& road : kRoads) {
            if (loads && (IsJobRoad(road) || !expected->Encrypted)) {
                cases.emplace_back(file, road);
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Corpus, LosslessRoads, ::testing::ValuesIn(Cases()), [](const auto& test) {
    return testsupport::CorpusTestName(std::get<0>(test.param)) + "__" +
           std::get<1>(test.param).Name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LosslessRoads);

} // namespace
