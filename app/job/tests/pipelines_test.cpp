#include "app/job/pipelines.h"

#include "fake_libraries.h"
#include "platform/random_draw.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using fakes::FakePrimary;
using fakes::FakeSecondary;
using fakes::Fault;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

const std::string kSource(100, 's');

class PipelinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetRandomSource([](std::int64_t) { return 0; });
        fs::create_directories(m_dir / "tmp");
        ASSERT_TRUE(WriteFileBytes(Source(), kSource));
        m_pipelines.SetTempFolder(m_dir / "tmp");
    }
    void TearDown() override { platform::SetRandomSource({}); }

    std::string Source() const { return (m_dir / "src.pdf").string(); }
    std::string Work() const { return (m_dir / "out.pdf.tmp").string(); }
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir / "tmp")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    testsupport::TempDir m_dir;
    FakePrimary m_primary;
    FakeSecondary m_secondary;
    fakes::RecordingView m_view;
    app::Pipelines m_pipelines{&m_primary, &m_secondary, m_view};
};

struct PipelineCase {
    const char* name;
    bool ultra;
    std::function<void(FakePrimary&, FakeSecondary&)> setup;
    std::string work; // expected content of the working file
    bool smaller;
    const char* absentCall; // a primary-library call that must not happen, or nullptr
};

std::string Sized(char tag, std::size_t size) {
    return std::string(size, tag);
}

// Primary compression giving `sourceSize` bytes of 'C' for the source and `decodedSize`
// bytes of 'B' for the secondary library's decoded save (whose text is 'D's).
std::function<std::string(const std::string&)> Tagged(std::size_t sourceSize,
                                                      std::size_t decodedSize) {
    return [=](const std::string& text) {
        return text[0] == 'D' ? Sized('B', decodedSize) : Sized('C', sourceSize);
    };
}

std::function<std::string(const std::string&, const fakes::SaveState&)>
Recompressed(std::size_t size) {
    return [=](const std::string& text, const fakes::SaveState& state) {
        return state.Compressed ? Sized('A', size) : Sized('D', text.size() * 2);
    };
}

// A decoded save of `size` bytes and a recompressed save of 70.
std::function<std::string(const std::string&, const fakes::SaveState&)>
DecodedSaveOf(std::size_t size) {
    return [=](const std::string&, const fakes::SaveState& state) {
        return state.Compressed ? Sized('A', 70) : Sized('D', size);
    };
}

TEST_F(PipelinesTest, KeepsTheSmallestCompleteCandidate) {
    const PipelineCase cases[] = {
        {"extreme_smaller_wins", false, {}, Sized('s', 50), true, nullptr},
        // pdf0 (the source copy) wins a tie with pdfc.
        {"extreme_equal_keeps_source", false,
         [](FakePrimary& p, FakeSecondary&) { p.Compress = Tagged(100, 100); }, kSource, false,
         nullptr},
        {"extreme_larger_keeps_source", false,
         [](FakePrimary& p, FakeSecondary&) { p.Compress = Tagged(130, 130); }, kSource, false,
         nullptr},
        // The one-byte partial file of a failed save must never win.
        {"extreme_save_answers_zero", false,
         [](FakePrimary& p, FakeSecondary&) {
             p.SaveFaults = {{"pdfc", Fault::ReturnZero}};
         },
         kSource, false, nullptr},
        {"extreme_save_throws", false,
         [](FakePrimary& p, FakeSecondary&) {
             p.SaveFaults = {{"pdfc", Fault::Throw}};
         },
         kSource, false, nullptr},
        // A failed load must not compress and save the previously selected document.
        {"extreme_load_fails", false,
         [](FakePrimary& p, FakeSecondary&) {
             p.LoadFaults = {{"src", Fault::ReturnZero}};
         },
         kSource, false, "save pdfc5000.pdf"},
        {"ultra_smallest_wins", true, {}, Sized('s', 50), true, nullptr},
        {"ultra_tie_pdfa_first", true,
         [](FakePrimary& p, FakeSecondary& s) {
             p.Compress = Tagged(60, 60);
             s.Save = Recompressed(60);
         },
         Sized('A', 60), true, nullptr},
        {"ultra_tie_pdfb_before_pdfc", true,
         [](FakePrimary& p, FakeSecondary& s) {
             p.Compress = Tagged(60, 60);
             s.Save = Recompressed(80);
         },
         Sized('B', 60), true, nullptr},
        {"ultra_equal_to_source_keeps_source", true,
         [](FakePrimary& p, FakeSecondary& s) {
             p.Compress = Tagged(100, 120);
             s.Save = Recompressed(100);
         },
         kSource, false, nullptr},
        {"ultra_partial_pdfa_skipped", true,
         [](FakePrimary&, FakeSecondary& s) {
             s.SaveFaults = {{"pdfa", Fault::Throw}};
         },
         Sized('s', 50), true, nullptr},
        {"ultra_partial_pdfb_skipped", true,
         [](FakePrimary& p, FakeSecondary&) {
             p.Compress = Tagged(90, 40);
             p.SaveFaults = {{"pdfb", Fault::ReturnZero}};
         },
         Sized('A', 70), true, nullptr},
        // Without the decoded save there is no pdfb; pdfa and pdfc still compete.
        {"ultra_pdfd_fails_no_pdfb", true,
         [](FakePrimary& p, FakeSecondary& s) {
             p.Compress = Tagged(90, 10);
             s.SaveFaults = {{"pdfd", Fault::Throw}};
         },
         Sized('A', 70), true, "load pdfd0.pdf"},
        // A decoded save past four times the source plus 32 MiB is given up: the primary
        // library would have to hold it whole to make pdfb.
        {"ultra_decoded_save_over_its_limit_no_pdfb", true,
         [](FakePrimary& p, FakeSecondary& s) {
             p.Compress = Tagged(90, 10);
             s.Save = DecodedSaveOf(4 * kSource.size() + (32 << 20) + 1);
         },
         Sized('A', 70), true, "load pdfd0.pdf"},
        {"ultra_decoded_save_at_its_limit_makes_pdfb", true,
         [](FakePrimary& p, FakeSecondary& s) {
             p.Compress = Tagged(90, 10);
             s.Save = DecodedSaveOf(4 * kSource.size() + (32 << 20));
         },
         Sized('B', 10), true, nullptr},
        {"ultra_secondary_load_fails", true,
         [](FakePrimary&, FakeSecondary& s) {
             s.LoadFaults = {{"pdf0", Fault::Throw}};
         },
         Sized('s', 50), true, "load pdfd0.pdf"},
        // An out-of-memory error in the primary library loses pdfc and pdfb, not the job.
        {"ultra_primary_out_of_memory", true,
         [](FakePrimary& p, FakeSecondary&) {
             p.Compress = [](const std::string&) -> std::string { throw std::bad_alloc(); };
         },
         Sized('A', 70), true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_primary = FakePrimary();
        m_secondary = FakeSecondary();
        if (c.setup) {
            c.setup(m_primary, m_secondary);
        }
        const bool smaller = c.ultra ? m_pipelines.RunUltraExtreme(Source(), Work())
                                     : m_pipelines.RunExtreme(Source(), Work());
        EXPECT_EQ(smaller, c.smaller);
        EXPECT_EQ(ReadFileBytes(Work()), c.work);
        EXPECT_EQ(ReadFileBytes(Source()), kSource);
        EXPECT_TRUE(TempFiles().empty()) << TempFiles().front();
        EXPECT_EQ(m_primary.OpenDocuments, 0);
        if (c.absentCall != nullptr) {
            EXPECT_EQ(std::count(m_primary.Calls.begin(), m_primary.Calls.end(), c.absentCall), 0);
        }
    }
}

// The names are drawn from both ends of their ranges, the upper end never included ("pdfc"
// between 5000 and 6999 gives 5000..6998). Leftovers with the drawn names are deleted before
// anything is written; a file with the excluded upper number is never the pipeline's.
TEST_F(PipelinesTest, TemporaryNamesCoverTheirRangesAndLeftoversGo) {
    enum class Road { Extreme, UltraExtreme, Smallest };
    struct NameCase {
        const char* name;
        Road road;
        bool highest; // the random source answers its largest offset, else 0
        std::vector<std::string> drawn;
        std::vector<std::string> neverDrawn;
    };
    const NameCase cases[] = {
        {"extreme_lowest", Road::Extreme, false, {"pdf01000.pdf", "pdfc5000.pdf"}, {}},
        {"extreme_highest",
         Road::Extreme,
         true,
         {"pdf09998.pdf", "pdfc6998.pdf"},
         {"pdf09999.pdf", "pdfc6999.pdf"}},
        {"ultra_lowest",
         Road::UltraExtreme,
         false,
         {"pdf01000.pdf", "pdfd0.pdf", "pdfa1000.pdf", "pdfb3000.pdf", "pdfc5000.pdf"},
         {}},
        {"ultra_highest",
         Road::UltraExtreme,
         true,
         {"pdf09998.pdf", "pdfd998.pdf", "pdfa2998.pdf", "pdfb4998.pdf", "pdfc6998.pdf"},
         {"pdf09999.pdf", "pdfd999.pdf", "pdfa2999.pdf", "pdfb4999.pdf", "pdfc6999.pdf"}},
        {"smallest_lowest", Road::Smallest, false, {"pdf01000.pdf", "pdfs7000.pdf"}, {}},
        {"smallest_highest",
         Road::Smallest,
         true,
         {"pdf09998.pdf", "pdfs8998.pdf"},
         {"pdf09999.pdf", "pdfs8999.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "tmp");
        fs::create_directories(m_dir / "tmp");
        if (c.highest) {
            platform::SetRandomSource([](std::int64_t range) { return range - 1; });
        } else {
            platform::SetRandomSource([](std::int64_t) { return 0; });
        }
        for (const auto& name : c.drawn) {
            ASSERT_TRUE(WriteFileBytes(m_dir / "tmp" / name, "x"));
        }
        for (const auto& name : c.neverDrawn) {
            ASSERT_TRUE(WriteFileBytes(m_dir / "tmp" / name, "x"));
        }
        // What the folder holds when the first library step runs, before any candidate.
        std::vector<std::string> atFirstStep;
        bool seen = false;
        const auto look = [&](const std::string& text) {
            if (!seen) {
                seen = true;
                atFirstStep = TempFiles();
                std::sort(atFirstStep.begin(), atFirstStep.end());
            }
            return text + text; // larger: the source is kept
        };
        m_primary = FakePrimary();
        m_primary.Compress = look;
        m_primary.Compact = look;
        m_secondary = FakeSecondary();
        m_secondary.Save = [](const std::string& text, const fakes::SaveState&) {
            return text + text;
        };
        bool smaller = true;
        switch (c.road) {
        case Road::Extreme:
            smaller = m_pipelines.RunExtreme(Source(), Work());
            break;
        case Road::UltraExtreme:
            smaller = m_pipelines.RunUltraExtreme(Source(), Work());
            break;
        case Road::Smallest:
            smaller = m_pipelines.RunSmallest(Source(), Work(), app::Effort::Normal);
            break;
        }
        EXPECT_FALSE(smaller);
        std::vector<std::string> neverDrawn = c.neverDrawn;
        std::sort(neverDrawn.begin(), neverDrawn.end());
        EXPECT_TRUE(seen);
        EXPECT_EQ(atFirstStep, neverDrawn);
        EXPECT_EQ(ReadFileBytes(Work()), kSource);
        std::vector<std::string> left = TempFiles();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, neverDrawn);
    }
}

// Each intermediate file goes as soon as the library that reads it holds its bytes: the
// source copy once the secondary library has loaded it, the decoded save once the primary
// library has. A pdfb that is not smaller than the source is given up while it is written.
TEST_F(PipelinesTest, UltraKeepsIntermediateFilesNoLongerThanNeeded) {
    std::vector<std::string> atDecodedSave;
    std::vector<std::string> atDecodedCompress;
    m_secondary.Save = [&](const std::string& text, const fakes::SaveState& state) {
        if (!state.Compressed) {
            atDecodedSave = TempFiles();
        }
        return state.Compressed ? Sized('A', 70) : Sized('D', text.size() * 2);
    };
    m_primary.Compress = [&](const std::string& text) {
        if (text[0] == 'D') {
            atDecodedCompress = TempFiles();
            return Sized('B', kSource.size()); // as large as the source: can never win
        }
        return Sized('C', 90);
    };
    EXPECT_TRUE(m_pipelines.RunUltraExtreme(Source(), Work()));
    EXPECT_EQ(ReadFileBytes(Work()), Sized('A', 70));
    std::sort(atDecodedSave.begin(), atDecodedSave.end());
    std::sort(atDecodedCompress.begin(), atDecodedCompress.end());
    EXPECT_EQ(atDecodedSave, (std::vector<std::string>{"pdfc5000.pdf"}));
    EXPECT_EQ(atDecodedCompress, (std::vector<std::string>{"pdfa1000.pdf", "pdfc5000.pdf"}));
    std::vector<std::string> compared;
    for (const auto& candidate : m_pipelines.LastCandidates) {
        compared.push_back(candidate.Name);
    }
    EXPECT_EQ(compared, (std::vector<std::string>{"pdfa", "pdfc"}));
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(PipelinesTest, StepsPositionsAndStatusTexts) {
    m_pipelines.RunExtreme(Source(), Work());
    EXPECT_EQ(m_view.FilePositions, (std::vector<int>{10, 30, 50, 70, 76, 80, 96, 100}));

    // The largest draws reach the upper end of every range.
    platform::SetRandomSource([](std::int64_t range) { return range - 1; });
    m_view.FilePositions.clear();
    m_pipelines.RunExtreme(Source(), Work());
    EXPECT_EQ(m_view.FilePositions, (std::vector<int>{10, 30, 50, 74, 79, 94, 98, 100}));

    platform::SetRandomSource([](std::int64_t) { return 0; });
    m_primary = FakePrimary();
    m_view.FilePositions.clear();
    m_pipelines.RunUltraExtreme(Source(), Work());
    EXPECT_EQ(m_view.FilePositions,
              (std::vector<int>{0, 3, 5, 7, 13, 18, 27, 39, 49, 56, 67, 75, 79, 85, 89, 95, 100}));
    EXPECT_EQ(m_view.Statuses,
              (std::vector<std::string>{"Processing resources ...", "Analyzing resources ...",
                                        "Reorganizing resources ..."}));
    EXPECT_EQ(m_primary.Calls,
              (std::vector<std::string>{
                  "load src.pdf", "compress content", "option A 1", "option B 1",
                  "save pdfc5000.pdf", "load pdfd0.pdf", "compress content", "option A 1",
                  "option B 1", "save pdfb3000.pdf", "verify pdfc5000.pdf against src.pdf"}));
    // The page's compression record starts at Flate, maximum level.
    EXPECT_EQ(m_secondary.Calls,
              (std::vector<std::string>{"load pdf01000.pdf", "decode", "save pdfd0.pdf mode 2",
                                        "compression 0 3", "save pdfa1000.pdf mode 2"}));
}

} // namespace
