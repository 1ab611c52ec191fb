/*
 * Tests the job engine end to end on real folders under a temporary directory, using fake primary
 * and secondary libraries and a view that records what it is shown. The fixture's helpers fill
 * m_settings, and Engine() builds a fresh engine over fresh fakes and a cleared view. After Run
 * each test checks three things: the files on disk, the view's statuses, reports, batch texts,
 * positions and outcomes, and the calls the fakes recorded. Every Engine() call replaces both
 * fakes and the view. Any change to a fake's behaviour, or any answer queued on the view, must
 * therefore come after Engine() and before Run(), or the next engine never sees it. Draws from the
 * random source are fixed for the whole fixture.
 */
#include "app/job/job_engine.h"

#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "platform/files.h"
#include "platform/random_draw.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using fakes::FakePrimary;
using fakes::FakeSecondary;
using fakes::Fault;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class JobEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every draw returns 0, so the working-file names the engine draws repeat from run to run,
        // and the fixed names in the expected call lists can match.
        platform::SetRandomSource([](std::int64_t) { return 0; });
        // tmp is handed to the engine as its temporary folder; src and out give the single-file
        // cases somewhere to read from and write into.
        for (const char* folder : {"tmp", "src", "out"}) {
            fs::create_directories(m_dir / folder);
        }
    }
    // An empty source is set back so the fixed draws do not outlast this fixture's tests.
    void TearDown() override { platform::SetRandomSource({}); }

    // A fresh engine over fresh fakes; the fakes stay reachable through m_primary/m_secondary.
    app::JobEngine& Engine() {
        // The raw pointers are taken before the unique_ptrs move into Libraries. The engine then
        // owns the fakes, and the pointers stay valid only until the next Engine() call replaces
        // m_engine.
        auto primary = std::make_unique<FakePrimary>();
        auto secondary = std::make_unique<FakeSecondary>();
        m_primary = primary.get();
        m_secondary = secondary.get();
        // The view is reset so records from an earlier run in the same test do not pile up. The
        // tests compare whole vectors, so leftovers would make them fail.
        m_view = fakes::RecordingView();
        m_engine = std::make_unique<app::JobEngine>(
            m_settings, m_view, app::Libraries{std::move(primary), std::move(secondary)});
        // The temporary folder is set before Run, which FailuresEndTheJobWithoutLeftovers relies
        // on when it checks that tmp is empty afterwards.
        m_engine->SetTempFolder(m_dir / "tmp");
        return *m_engine;
    }
    // Sets a single-file job; paths are relative to the test folder. Other fields of m_settings,
    // such as ExistingPolicy and Level, keep whatever an earlier case left in them.
    void SingleFile(const std::string& source, const std::string& output,
                    app::Algorithm algorithm) {
        m_settings.SourceMode = app::SourceMode::File;
        m_settings.SourceFile = (m_dir / source).string();
        m_settings.OutputLocation = (m_dir / output).string();
        m_settings.Algorithm = algorithm;
    }
    void Folder(const std::string& source, const std::string& output, app::Algorithm algorithm) {
        m_settings.SourceMode = app::SourceMode::Folder;
        m_settings.SourceFolder = (m_dir / source).string();
        m_settings.OutputLocation = (m_dir / output).string() + "/";
        m_settings.Algorithm = algorithm;
    }
    // Parent folders are made first so nested names like src/A/a.pdf can be written. ASSERT_TRUE
    // here only leaves this helper, not the calling test.
    void Write(const std::string& name, const std::string& text) {
        fs::create_directories((m_dir / name).parent_path());
        ASSERT_TRUE(WriteFileBytes(m_dir / name, text));
    }
    std::string Read(const std::string& name) const { return ReadFileBytes(m_dir / name); }
    bool Exists(const std::string& name) const { return fs::exists(m_dir / name); }

    testsupport::TempDir m_dir;
    app::JobSettings m_settings;
    fakes::RecordingView m_view;
    // These pointers are owned by m_engine, not by the fixture.
    FakePrimary* m_primary = nullptr;
    FakeSecondary* m_secondary = nullptr;
    std::unique_ptr<app::JobEngine> m_engine;
};

// A report line reads "name source==>result bytes [p%]", where p is the share saved, with two
// decimals. For example, 3 bytes down to 2 saves 1/3, which gives 33.33%. A result larger than its
// source gives a negative share: 200 to 250 is -25.00%. An empty source reports 0.00% rather than
// dividing by zero.
TEST(JobReport, LineAndOverallPosition) {
    struct ReportCase {
        const char* name;
        std::int64_t source;
        std::int64_t result;
        const char* line;
    };
    const ReportCase reports[] = {
        {"halved", 1048576, 524288, "report.pdf 1048576==>524288 bytes [50.00%]"},
        {"unchanged", 300, 300, "report.pdf 300==>300 bytes [0.00%]"},
        {"grew", 200, 250, "report.pdf 200==>250 bytes [-25.00%]"},
        {"rounds", 3, 2, "report.pdf 3==>2 bytes [33.33%]"},
        {"empty_source", 0, 0, "report.pdf 0==>0 bytes [0.00%]"},
        // Sizes past 4 GiB are reported in full.
        {"above_4_gib", 6442450944, 4294967296,
         "report.pdf 6442450944==>4294967296 bytes [33.33%]"},
    };
    for (const auto& c : reports) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::FormatReportLine("report.pdf", c.source, c.result), c.line);
    }
    struct PositionCase {
        int index;
        int count;
        int position;
    };
    // OverallPosition is index*100/count, rounded to the nearest whole number with exact halves
    // going to the even neighbour. For example, 1/3 is 33.33 and gives 33, while 3/8 is 37.5 and
    // gives 38.
    const PositionCase positions[] = {
        {0, 3, 0},   {1, 3, 33}, {2, 3, 67}, {1, 8, 12}, // 12.5 goes to 12
        {3, 8, 38},                                      // 37.5 goes to 38
        {1, 40, 2},                                      // 2.5 goes to 2
        {5, 40, 12},                                     // 12.5 goes to 12
        {7, 40, 18},                                     // 17.5 goes to 18
    };
    for (const auto& c : positions) {
        EXPECT_EQ(app::OverallPosition(c.index, c.count), c.position) << c.index << "/" << c.count;
    }
}

// Encrypted and signed files and files the primary library cannot read are copied unchanged
// and still reported; only "Flate" and "RunLength" try an unreadable file with the secondary
// library.
TEST_F(JobEngineTest, EncryptedSignedAndUnreadableSourcesPassThrough) {
    struct PassCase {
        const char* name;
        const char* marker;
        app::Algorithm algorithm;
        bool copied;
    };
    // Every case is copied except a broken source under Flate. There the secondary library is
    // tried, and it writes its own output.
    const PassCase cases[] = {
        {"signed_extreme", FakePrimary::kSigned, app::Algorithm::Extreme, true},
        {"signed_ultra", FakePrimary::kSigned, app::Algorithm::UltraExtreme, true},
        {"signed_flate", FakePrimary::kSigned, app::Algorithm::Flate, true},
        {"signed_runlength", FakePrimary::kSigned, app::Algorithm::RunLength, true},
        {"encrypted_extreme", FakePrimary::kEncrypted, app::Algorithm::Extreme, true},
        {"encrypted_runlength", FakePrimary::kEncrypted, app::Algorithm::RunLength, true},
        {"rejected_ultra", FakePrimary::kLocked, app::Algorithm::UltraExtreme, true},
        {"rejected_flate", FakePrimary::kLocked, app::Algorithm::Flate, true},
        {"unreadable_extreme", FakePrimary::kBroken, app::Algorithm::Extreme, true},
        {"unreadable_ultra", FakePrimary::kBroken, app::Algorithm::UltraExtreme, true},
        {"unreadable_flate_runs_secondary", FakePrimary::kBroken, app::Algorithm::Flate, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker at the front is what makes the fake primary treat the file as signed,
        // encrypted, locked or broken; the 200 dots give it a size.
        const std::string source = std::string(c.marker) + std::string(200, '.');
        Write("src/in.pdf", source);
        // The previous case's output is removed so a stale copy cannot satisfy the checks for this
        // case.
        fs::remove(m_dir / "out/out.pdf");
        SingleFile("src/in.pdf", "out/out.pdf", c.algorithm);
        Engine().Run();
        const std::string size = std::to_string(source.size());
        if (c.copied) {
            EXPECT_EQ(Read("out/out.pdf"), source);
            EXPECT_EQ(m_view.Reports, std::vector<std::string>{"out.pdf " + size + "==>" + size +
                                                               " bytes [0.00%]"});
            EXPECT_TRUE(m_secondary->Calls.empty());
            // No content compression was asked for, so the file passed through without being
            // rewritten.
            EXPECT_EQ(
                std::count(m_primary->Calls.begin(), m_primary->Calls.end(), "compress content"),
                0);
            ASSERT_EQ(m_view.Outcomes.size(), 1u);
            EXPECT_EQ(m_view.Outcomes[0].Signed, c.marker == FakePrimary::kSigned);
            EXPECT_FALSE(m_view.Outcomes[0].SignatureBroken());
            if (c.marker == FakePrimary::kSigned) {
                EXPECT_EQ(m_view.Outcomes[0].Reason, "signed: left unchanged");
            }
        } else {
            // The fake secondary library's save keeps seven tenths of the text, so 200 bytes
            // become 140.
            EXPECT_EQ(Read("out/out.pdf").size(), source.size() * 7 / 10);
            EXPECT_EQ(m_view.Reports.size(), 1u);
        }
        EXPECT_TRUE(m_view.Completed);
        EXPECT_EQ(m_view.Statuses.back(), "Completed.");
        // Every document the primary library opened was closed again, on the pass-through roads
        // too.
        EXPECT_EQ(m_primary->OpenDocuments, 0);
    }
}

// Each road's status texts, in order, and what it asks of the primary library: the two
// options are set to 1 between the compression and every save of a document.
TEST_F(JobEngineTest, StatusTextsAndPrimaryCallsOfEveryRoad) {
    using Texts = std::vector<std::string>;
    // first is taken by value so the lists above stay untouched while the expected call lists are
    // built from them.
    const auto join = [](Texts first, const Texts& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    // The order in which the primary library is called for one compressed document: load, compress
    // content, set both options to 1, then save.
    const auto compressAndSave = [](const std::string& loaded, const std::string& saved) {
        return Texts{"load " + loaded, "compress content", "option A 1", "option B 1",
                     "save " + saved};
    };
    const Texts plain = {"Intializing compression engine ...", "Compression in progress ...",
                         "Completed."};
    const Texts ultraTexts = {"Intializing compression engine ...", "Compression in progress ...",
                              "Processing resources ...",           "Analyzing resources ...",
                              "Reorganizing resources ...",         "Completed."};
    const Texts leftAlone = {"Intializing compression engine ...", "Completed."};

    const Texts loadOnly = {"load in.pdf"};
    const Texts extreme = join(join(loadOnly, compressAndSave("in.pdf", "pdfc5000.pdf")),
                               {"verify pdfc5000.pdf against in.pdf"});
    // The decoded save's compression (pdfb) is saved like the source's (pdfc).
    const Texts ultra = join(join(join(loadOnly, compressAndSave("in.pdf", "pdfc5000.pdf")),
                                  compressAndSave("pdfd0.pdf", "pdfb3000.pdf")),
                             {"verify pdfc5000.pdf against in.pdf"});
    // Flate and RunLength leave the work to the secondary library. The primary only loads the
    // source and verifies the secondary's working file against it.
    const Texts direct = {"load in.pdf", "verify work.pdf.pdf against in.pdf"};
    // The compact writer reads the source itself; nothing is saved from a loaded document.
    const Texts smallest = {"load in.pdf", "compact in.pdf to pdfs7000.pdf",
                            "verify pdfs7000.pdf against in.pdf with every object"};

    enum class Given { Plain, Encrypted, ExistingSkipped, ExistingNotConfirmed };
    struct RoadCase {
        const char* name;
        app::SourceMode mode;
        app::Algorithm algorithm;
        Given given;
        // These references point at the local lists above, which outlive the cases array.
        const Texts& statuses;
        const Texts& primaryCalls;
    };
    using enum app::Algorithm;
    constexpr auto kFile = app::SourceMode::File;
    const RoadCase cases[] = {
        {"extreme", kFile, Extreme, Given::Plain, plain, extreme},
        {"ultra_extreme", kFile, UltraExtreme, Given::Plain, ultraTexts, ultra},
        {"flate", kFile, Flate, Given::Plain, plain, direct},
        {"runlength", kFile, RunLength, Given::Plain, plain, direct},
        {"smallest", kFile, Smallest, Given::Plain, plain, smallest},
        // A folder job of a secondary-library algorithm takes the "Extreme" road.
        {"folder_flate", app::SourceMode::Folder, Flate, Given::Plain, plain, extreme},
        {"encrypted_passes_through", kFile, UltraExtreme, Given::Encrypted, plain, loadOnly},
        {"existing_skipped", kFile, Extreme, Given::ExistingSkipped, leftAlone, loadOnly},
        {"existing_not_confirmed", kFile, Extreme, Given::ExistingNotConfirmed, leftAlone,
         loadOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // src and out are rebuilt for each case so no source or destination from an earlier case
        // is present.
        fs::remove_all(m_dir / "src");
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        // Only the encrypted case gets a marker; every other source starts straight with its
        // filler text.
        const std::string marker = c.given == Given::Encrypted ? FakePrimary::kEncrypted : "";
        Write("src/in.pdf", marker + std::string(200, 's'));
        if (c.mode == app::SourceMode::Folder) {
            Folder("src", "out", c.algorithm);
        } else {
            SingleFile("src/in.pdf", "out/in.pdf", c.algorithm);
        }
        // m_settings persists across cases, so the policy is reset here; otherwise an earlier Skip
        // or Ask would carry over into the next case.
        m_settings.ExistingPolicy = app::ExistingPolicy::Overwrite;
        if (c.given == Given::ExistingSkipped || c.given == Given::ExistingNotConfirmed) {
            m_settings.ExistingPolicy = c.given == Given::ExistingSkipped
                                            ? app::ExistingPolicy::Skip
                                            : app::ExistingPolicy::Ask; // answered "No"
            // The user's file at the destination is what makes the existing-destination policy
            // come into play.
            Write("out/in.pdf", "the user's file");
        }
        Engine().Run();
        EXPECT_EQ(m_view.Statuses, c.statuses);
        EXPECT_EQ(m_primary->Calls, c.primaryCalls);
    }
}

// With AllowUnsigning a signed source takes its road like any other, and the outcome tells
// that its signature did not survive; a folder job alike.
TEST_F(JobEngineTest, AllowUnsigningRewritesSignedSources) {
    // With AllowUnsigning set, the signed source is expected to be compressed on every road and to
    // report a broken signature with no reason text.
    m_settings.AllowUnsigning = true;
    const std::string source = std::string(FakePrimary::kSigned) + std::string(200, '.');
    for (const app::Algorithm algorithm :
         {app::Algorithm::Flate, app::Algorithm::Extreme, app::Algorithm::UltraExtreme}) {
        SCOPED_TRACE(static_cast<int>(algorithm));
        Write("src/in.pdf", source);
        SingleFile("src/in.pdf", "out/out.pdf", algorithm);
        Engine().Run();
        EXPECT_LT(Read("out/out.pdf").size(), source.size());
        ASSERT_EQ(m_view.Outcomes.size(), 1u);
        EXPECT_TRUE(m_view.Outcomes[0].Reason.empty());
        EXPECT_TRUE(m_view.Outcomes[0].SignatureBroken());
    }
    // A folder job over src, which still holds the signed in.pdf written by the loop.
    Folder("src", "out", app::Algorithm::Extreme);
    Engine().Run();
    ASSERT_EQ(m_view.Outcomes.size(), 1u);
    EXPECT_TRUE(m_view.Outcomes[0].SignatureBroken());
}

// The secondary-library road for a single file. Each case checks three things: the one
// SetCompression call, whether the destination holds the library's output or a copy of the source,
// and the report. Neighbouring files named like working files must come through intact.
TEST_F(JobEngineTest, DirectSecondaryPath) {
    struct DirectCase {
        const char* name;
        app::Algorithm algorithm;
        app::Level level;
        bool avoidExpansion;
        std::function<void(FakeSecondary&)> setup;
        const char* compression; // the SetCompression call
        bool secondaryOutput;    // destination holds the library's output, else the source
        const char* report;
    };
    const std::string source(200, 's');
    const DirectCase cases[] = {
        {"flate_default_smaller",
         app::Algorithm::Flate,
         app::Level::Default,
         true,
         {},
         "compression 0 2",
         true,
         "out.pdf 200==>140 bytes [30.00%]"},
        {"flate_none_larger_allowed", app::Algorithm::Flate, app::Level::None, false,
         [](FakeSecondary& s) {
             // Save doubles the text. With AvoidExpansion off, the larger output is kept: 200
             // bytes become 400, reported as -100.00%.
             s.Save = [](const std::string& t, const fakes::SaveState&) { return t + t; };
         },
         "compression 0 0", true, "out.pdf 200==>400 bytes [-100.00%]"},
        {"runlength_equal_avoided", app::Algorithm::RunLength, app::Level::Maximum, true,
         [](FakeSecondary& s) {
             // Output the same size as the source does not count as a saving, so with
             // AvoidExpansion on, the source is copied instead.
             s.Save = [](const std::string& t, const fakes::SaveState&) { return t; };
         },
         "compression 1 3", false, "out.pdf 200==>200 bytes [0.00%]"},
        {"runlength_fastest_larger_avoided", app::Algorithm::RunLength, app::Level::Fastest, true,
         [](FakeSecondary& s) {
             // 201 bytes against a 200-byte source counts as expansion, so the source is copied
             // and reported as unchanged.
             s.Save = [](const std::string& t, const fakes::SaveState&) { return t + "x"; };
         },
         "compression 1 1", false, "out.pdf 200==>200 bytes [0.00%]"},
        {"load_throws_copies_source", app::Algorithm::Flate, app::Level::Maximum, true,
         [](FakeSecondary& s) {
             // Loading fails before any compression is set, so the compression field is null and
             // the call checks below are skipped for this case.
             s.LoadFaults = {{"in", Fault::Throw}};
         },
         nullptr, false, "out.pdf 200==>200 bytes [0.00%]"},
        // The failed save's partial file is deleted, not moved onto the destination.
        {"save_throws_copies_source", app::Algorithm::Flate, app::Level::Maximum, false,
         [](FakeSecondary& s) {
             s.SaveFaults = {{"work", Fault::ThrowDecompress}};
         },
         "compression 0 3", false, "out.pdf 200==>200 bytes [0.00%]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("src/in.pdf", source);
        // Files of the user's beside the destination are no business of the job.
        Write("out/out.pdf.tmp", "user's file");
        Write("out/out.pdf.tmp.pdf", "user's other file");
        // The destination is removed so the output check reflects only this run.
        fs::remove(m_dir / "out/out.pdf");
        SingleFile("src/in.pdf", "out/out.pdf", c.algorithm);
        m_settings.Level = c.level;
        m_settings.AvoidExpansion = c.avoidExpansion;
        // The engine is built before setup runs, because setup must change the fakes this engine
        // owns.
        app::JobEngine& engine = Engine();
        if (c.setup) {
            c.setup(*m_secondary);
        }
        engine.Run();
        if (c.compression != nullptr) {
            EXPECT_EQ(std::count(m_secondary->Calls.begin(), m_secondary->Calls.end(),
                                 std::string(c.compression)),
                      1);
            // The save of the working file is the secondary library's last call on every road
            // through it, including the one where that save throws.
            EXPECT_EQ(m_secondary->Calls.back(), "save work.pdf.pdf mode 2");
        }
        if (c.secondaryOutput) {
            EXPECT_NE(Read("out/out.pdf"), source);
        } else {
            EXPECT_EQ(Read("out/out.pdf"), source);
        }
        EXPECT_EQ(m_view.Reports, std::vector<std::string>{c.report});
        EXPECT_EQ(Read("out/out.pdf.tmp"), "user's file");
        EXPECT_EQ(Read("out/out.pdf.tmp.pdf"), "user's other file");
        EXPECT_TRUE(m_view.Completed);
    }
}

// Output path equal to the source: the source is replaced only by a complete, smaller result.
TEST_F(JobEngineTest, SourceEqualToDestination) {
    struct SameCase {
        const char* name;
        app::Algorithm algorithm;
        bool compressible;
    };
    const SameCase cases[] = {
        {"flate_replaces", app::Algorithm::Flate, true},
        {"flate_not_smaller_keeps", app::Algorithm::Flate, false},
        {"extreme_replaces", app::Algorithm::Extreme, true},
        {"extreme_not_smaller_keeps", app::Algorithm::Extreme, false},
        {"ultra_replaces", app::Algorithm::UltraExtreme, true},
    };
    const std::string source(100, 's');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("src/in.pdf", source);
        SingleFile("src/in.pdf", "src/in.pdf", c.algorithm);
        m_settings.ExistingPolicy = app::ExistingPolicy::Overwrite;
        app::JobEngine& engine = Engine();
        if (!c.compressible) {
            // A primary compression that doubles the text and a secondary save that keeps its size
            // mean neither road gives a smaller result, so the source must stay as it was.
            m_primary->Compress = [](const std::string& t) { return t + t; };
            m_secondary->Save = [](const std::string& t, const fakes::SaveState&) { return t; };
        }
        engine.Run();
        if (c.compressible) {
            EXPECT_LT(Read("src/in.pdf").size(), source.size());
        } else {
            EXPECT_EQ(Read("src/in.pdf"), source);
        }
        EXPECT_EQ(m_view.Reports.size(), 1u);
        // Neither working-file name is left beside the source after it is replaced or kept.
        EXPECT_FALSE(Exists("src/in.pdf.tmp"));
        EXPECT_FALSE(Exists("src/in.pdf.tmp.pdf"));
    }
}

// The expected batch texts show the order. Subfolders are checked and their files done before the
// root's files, and names come in sorted order. The .PDF extension in capitals is taken, while
// notes.txt is passed over.
TEST_F(JobEngineTest, FolderJobOrderTextsAndPositions) {
    Write("src/c.pdf", std::string(100, 'c'));
    Write("src/B/b.PDF", std::string(100, 'b'));
    Write("src/A/a.pdf", std::string(100, 'a'));
    Write("src/A/notes.txt", "not a PDF");
    for (const app::Algorithm algorithm : {app::Algorithm::Extreme, app::Algorithm::Flate}) {
        SCOPED_TRACE(app::AlgorithmName(algorithm));
        fs::remove_all(m_dir / "out");
        Folder("src", "out/deeper", algorithm); // the output folder is created as needed
        Engine().Run();
        EXPECT_EQ(m_view.Reports, (std::vector<std::string>{"a.pdf 100==>50 bytes [50.00%]",
                                                            "b.PDF 100==>50 bytes [50.00%]",
                                                            "c.pdf 100==>50 bytes [50.00%]"}));
        EXPECT_EQ(Read("out/deeper/b.PDF"), std::string(50, 'b'));
        const std::string src = (m_dir / "src").string();
        // The seventh batch text is the empty one that follows the last file's announcement.
        const std::vector<std::string> texts(m_view.BatchTexts.begin(),
                                             m_view.BatchTexts.begin() + 7);
        EXPECT_EQ(texts,
                  (std::vector<std::string>{
                      "Checking ... " + src + "/A/", "Checking ... " + src + "/B/",
                      "Checking ... " + src + "/", "Compressing a.pdf [ 1 / 3 ] ...",
                      "Compressing b.PDF [ 2 / 3 ] ...", "Compressing c.pdf [ 3 / 3 ] ...", ""}));
        // Every file of a folder job runs the primary library only.
        EXPECT_TRUE(m_secondary->Calls.empty());
        EXPECT_EQ(m_primary->OpenDocuments, 0);
        EXPECT_TRUE(m_view.BatchVisible);
        // Extreme reports an overall position before each of the three files and 100 at the end.
        // Flate reports only the closing 100, while its per-file positions run from 0 to 100.
        if (algorithm == app::Algorithm::Extreme) {
            EXPECT_EQ(m_view.OverallPositions, (std::vector<int>{0, 33, 67, 100}));
        } else {
            EXPECT_EQ(m_view.OverallPositions, std::vector<int>{100});
            EXPECT_EQ(m_view.FilePositions.front(), 0);
        }
        EXPECT_EQ(m_view.FilePositions.back(), 100);
        EXPECT_TRUE(m_view.Completed);
    }
}

TEST_F(JobEngineTest, ExistingDestinationPolicies) {
    struct PolicyCase {
        const char* name;
        app::ExistingPolicy policy;
        bool suppress;
        bool answer;
        bool overwritten;
        bool asked;
    };
    const PolicyCase cases[] = {
        {"skip", app::ExistingPolicy::Skip, false, true, false, false},
        {"overwrite", app::ExistingPolicy::Overwrite, false, false, true, false},
        {"ask_no", app::ExistingPolicy::Ask, false, false, false, true},
        {"ask_yes", app::ExistingPolicy::Ask, false, true, true, true},
        {"ask_suppressed_overwrites", app::ExistingPolicy::Ask, true, false, true, false},
    };
    Write("src/a.pdf", std::string(100, 'a'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("out/a.pdf", "old");
        Folder("src", "out", app::Algorithm::Extreme);
        m_settings.ExistingPolicy = c.policy;
        m_settings.SuppressPopups = c.suppress;
        app::JobEngine& engine = Engine();
        // Answers are queued after Engine(), which clears the view; each case needs at most one.
        m_view.Answers = {c.answer};
        engine.Run();
        // An overwritten destination holds the fake's halved text; one that was kept still holds
        // "old" and gets no report line.
        EXPECT_EQ(Read("out/a.pdf"), c.overwritten ? std::string(50, 'a') : "old");
        EXPECT_EQ(m_view.Reports.size(), c.overwritten ? 1u : 0u);
        const std::vector<std::string> question = {
            "Overwite Confirmation: Destination file \"" + (m_dir / "out/a.pdf").string() +
            "\" already exists. Do you want to overwrite it?"};
        EXPECT_EQ(m_view.Questions, c.asked ? question : std::vector<std::string>{});
        EXPECT_TRUE(m_view.Completed);
    }
}

// Output folder equal to the source folder: each source is replaced by its result, or left as
// it was when compression does not help.
TEST_F(JobEngineTest, FolderCompressedInPlace) {
    Write("src/a.pdf", std::string(100, 'a'));
    Write("src/b.pdf", "B" + std::string(99, 'b'));
    Folder("src", "src", app::Algorithm::Extreme);
    app::JobEngine& engine = Engine();
    // Files starting with B come back unchanged from the fake compression, so b.pdf shows the case
    // where compressing in place does not help.
    m_primary->Compress = [](const std::string& t) {
        return t[0] == 'B' ? t : t.substr(0, t.size() / 2);
    };
    engine.Run();
    EXPECT_EQ(Read("src/a.pdf"), std::string(50, 'a'));
    EXPECT_EQ(Read("src/b.pdf"), "B" + std::string(99, 'b'));
    EXPECT_EQ(m_view.Reports, (std::vector<std::string>{"a.pdf 100==>50 bytes [50.00%]",
                                                        "b.pdf 100==>100 bytes [0.00%]"}));
    // Exactly the two sources remain, so no working file was left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "src"), fs::directory_iterator()), 2);
}

TEST_F(JobEngineTest, StopIsHonouredBetweenFiles) {
    for (const char* name : {"src/a.pdf", "src/b.pdf", "src/c.pdf"}) {
        Write(name, std::string(100, 'x'));
    }
    Folder("src", "out", app::Algorithm::UltraExtreme);
    app::JobEngine& engine = Engine();
    // Cancel pressed while the second file is announced; it still finishes.
    m_view.OnYield = [&] {
        if (!m_view.BatchTexts.empty() &&
            m_view.BatchTexts.back().find("[ 2 / 3 ]") != std::string::npos) {
            engine.RequestStop();
        }
    };
    engine.Run();
    // Both a and b are reported: the stop takes effect only before c would start.
    EXPECT_EQ(m_view.Reports.size(), 2u);
    EXPECT_TRUE(Exists("out/b.pdf"));
    EXPECT_FALSE(Exists("out/c.pdf"));
    EXPECT_TRUE(m_view.Completed);
    EXPECT_EQ(m_view.Statuses.back(), "Completed.");
}

TEST_F(JobEngineTest, ErrorHookResumesFolderJobs) {
    struct HookCase {
        const char* name;
        app::SourceMode mode;
        app::Algorithm algorithm;
        Fault fault;
        bool taken;
    };
    const HookCase cases[] = {
        {"inflate_error_extreme", app::SourceMode::Folder, app::Algorithm::Extreme,
         Fault::ThrowDecompress, true},
        {"out_of_memory_ultra", app::SourceMode::Folder, app::Algorithm::UltraExtreme,
         Fault::ThrowOutOfMemory, true},
        {"other_error_ends_job", app::SourceMode::Folder, app::Algorithm::Extreme, Fault::Throw,
         false},
        {"flate_folder_job_not_taken", app::SourceMode::Folder, app::Algorithm::Flate,
         Fault::ThrowDecompress, false},
        {"single_file_not_taken", app::SourceMode::File, app::Algorithm::Extreme,
         Fault::ThrowDecompress, false},
    };
    for (const char* name : {"src/a.pdf", "src/b.pdf", "src/c.pdf"}) {
        // name[4] is the letter after "src/", so each file is filled with its own letter.
        Write(name, std::string(100, name[4]));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "out");
        if (c.mode == app::SourceMode::Folder) {
            Folder("src", "out", c.algorithm);
        } else {
            SingleFile("src/b.pdf", "out/b.pdf", c.algorithm);
        }
        app::JobEngine& engine = Engine();
        // The fault is keyed on b.pdf, so only the middle file fails to load.
        m_primary->LoadFaults = {{"b.pdf", c.fault}};
        if (c.taken) {
            engine.Run();
            EXPECT_EQ(Read("out/b.pdf"), std::string(100, 'b')); // copied unchanged
            EXPECT_EQ(Read("out/c.pdf"), std::string(50, 'c'));  // the batch went on
            EXPECT_EQ(m_view.Reports, (std::vector<std::string>{"a.pdf 100==>50 bytes [50.00%]",
                                                                "c.pdf 100==>50 bytes [50.00%]"}));
            // The resume index points past the failed second file, at c, where the batch went on.
            EXPECT_EQ(engine.ResumeIndex(), 2);
            EXPECT_TRUE(m_view.Completed);
        } else {
            // When the hook is not taken, the error leaves Run. Neither b nor c is written, and
            // the job is not marked completed.
            EXPECT_ANY_THROW(engine.Run());
            EXPECT_FALSE(Exists("out/b.pdf"));
            EXPECT_FALSE(Exists("out/c.pdf"));
            EXPECT_FALSE(m_view.Completed);
        }
        // No working file is left beside b's destination on either outcome.
        EXPECT_FALSE(Exists("out/b.pdf.tmp"));
    }
}

TEST_F(JobEngineTest, FailuresEndTheJobWithoutLeftovers) {
    // A missing source is a typed error naming the file.
    SingleFile("src/none.pdf", "out/none.pdf", app::Algorithm::Extreme);
    try {
        Engine().Run();
        FAIL() << "no error for a missing source";
    } catch (const platform::EFileError& error) {
        EXPECT_NE(std::string(error.what()).find("none.pdf"), std::string::npos);
    }
    EXPECT_FALSE(m_view.Completed);

    // A destination that cannot be replaced (a folder of that name): the working file goes.
    Write("src/in.pdf", std::string(100, 's'));
    // A folder sits where the result would go, so replacing the destination fails.
    fs::create_directories(m_dir / "out/in.pdf");
    SingleFile("src/in.pdf", "out/in.pdf", app::Algorithm::Extreme);
    EXPECT_THROW(Engine().Run(), platform::EFileError);
    EXPECT_FALSE(Exists("out/in.pdf.tmp"));
    // The job's own folder inside tmp was removed even though the job ended in an error.
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

} // namespace
