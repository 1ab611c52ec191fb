// Signed sources and sources claiming PDF/A or PDF/X through every road of the job, with the
// real libraries: signatures stay valid unless unsigning is allowed, claims stay true.

#include "app/job/job_engine.h"
#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "platform/files.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/signing.h"
#include "testsupport/standard_claims_pdf.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// One way through the job: a source mode paired with an algorithm. Name also becomes the output
// folder of each run, so every road writes apart from the others.
struct Road {
    const char* Name;
    app::SourceMode SourceMode;
    app::Algorithm Algorithm;
};

// Five single-file roads and two folder roads. Both tests below loop over every entry, so a road
// added here is checked for signed and for standard-claiming sources alike.
const Road kRoads[] = {
    {"flate", app::SourceMode::File, app::Algorithm::Flate},
    {"runlength", app::SourceMode::File, app::Algorithm::RunLength},
    {"extreme", app::SourceMode::File, app::Algorithm::Extreme},
    {"ultra", app::SourceMode::File, app::Algorithm::UltraExtreme},
    {"smallest", app::SourceMode::File, app::Algorithm::Smallest},
    {"folder", app::SourceMode::Folder, app::Algorithm::Extreme},
    {"smallest-folder", app::SourceMode::Folder, app::Algorithm::Smallest},
};

// Runs `road` on `source` (a file inside its own folder) into `outputFolder`; the output
// file's path and the outcome.
struct RoadResult {
    fs::path Output;
    app::FileOutcome Outcome;
};

// In Folder mode the whole parent folder is the source and OutputLocation is a folder. The output
// path is then that folder plus the source's file name, which matches what File mode writes
// directly. Real libraries are used, not fakes.
RoadResult RunRoad(const Road& road, const fs::path& source, const fs::path& outputFolder,
                   bool allowUnsigning = false) {
    app::JobSettings settings;
    settings.SourceMode = road.SourceMode;
    settings.Algorithm = road.Algorithm;
    settings.AllowUnsigning = allowUnsigning;
    RoadResult result;
    result.Output = outputFolder / source.filename();
    if (road.SourceMode == app::SourceMode::Folder) {
        settings.SourceFolder = source.parent_path().string();
        settings.OutputLocation = outputFolder.string();
    } else {
        settings.SourceFile = source.string();
        settings.OutputLocation = result.Output.string();
    }
    fakes::RecordingView view;
    app::JobEngine engine(settings, view, app::CreateLibraries());
    engine.Run();
    // A road must report exactly one outcome. If it reports none, Outcome stays default-built, so
    // the checks that follow fail instead of indexing an empty list.
    EXPECT_EQ(view.Outcomes.size(), 1u);
    if (!view.Outcomes.empty()) {
        result.Outcome = view.Outcomes[0];
    }
    return result;
}

TEST(SignedSources, EveryRoadCopiesThemUnlessUnsigningIsAllowed) {
    const testsupport::TempDir dir;
    const testsupport::SigningKey key(dir / "key");
    // The test is skipped, not failed, when the signing fixture cannot be set up; Problem() tells
    // why.
    if (!key.Ready()) {
        GTEST_SKIP() << "no signed fixture: " << key.Problem();
    }
    fs::create_directories(dir / "src");
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "plain.pdf", testsupport::TextPagesDocument(3)));
    // signed.pdf is the only file in src, so the folder roads also produce exactly one outcome.
    ASSERT_TRUE(key.Sign(dir / "plain.pdf", dir / "src/signed.pdf"));
    const fs::path source = dir / "src/signed.pdf";
    const std::string signedBytes = testsupport::ReadFileBytes(source);
    // The signature is proved valid before any road runs, so a later invalid signature can only
    // come from a road.
    ASSERT_TRUE(testsupport::SignatureValid(source)) << testsupport::SignatureReport(source);

    const app::DocumentClaims claims = app::CreateLibraries().Primary->ReadClaims(source.string());
    EXPECT_TRUE(claims.Signed);
    EXPECT_EQ(claims.SignedBy.rfind("signature field ", 0), 0u) << claims.SignedBy;

    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.Name);
        // Without unsigning, every road must hand back the signed bytes unchanged, give kSigned as
        // the reason and flag the outcome as signed.
        const fs::path out = dir / road.Name;
        const RoadResult kept = RunRoad(road, source, out);
        EXPECT_EQ(testsupport::ReadFileBytes(kept.Output), signedBytes);
        EXPECT_TRUE(testsupport::SignatureValid(kept.Output))
            << testsupport::SignatureReport(kept.Output);
        EXPECT_EQ(kept.Outcome.Reason, app::FileOutcome::kSigned);
        EXPECT_TRUE(kept.Outcome.Signed);

        // Asked to, a road rewrites it when it finds a smaller file, and says so; a road that
        // finds none still hands back the untouched, valid source.
        const RoadResult rewritten = RunRoad(road, source, dir / (std::string(road.Name) + "-u"),
                                             /*allowUnsigning=*/true);
        // Once unsigning is allowed, the signature is no reason to keep the source, so Reason
        // stays empty whether or not the file was rewritten.
        EXPECT_TRUE(rewritten.Outcome.Reason.empty());
        // A broken signature must pay for itself with a strictly smaller file. Any other result
        // must be the untouched, still-valid source.
        if (rewritten.Outcome.SignatureBroken()) {
            EXPECT_LT(platform::FileSize(rewritten.Output),
                      static_cast<std::int64_t>(signedBytes.size()));
            EXPECT_FALSE(testsupport::SignatureValid(rewritten.Output));
        } else {
            EXPECT_EQ(testsupport::ReadFileBytes(rewritten.Output), signedBytes);
            EXPECT_TRUE(testsupport::SignatureValid(rewritten.Output));
        }
        // The secondary library's roads shrink the signature's zero padding.
        if (road.Algorithm == app::Algorithm::Flate ||
            road.Algorithm == app::Algorithm::UltraExtreme) {
            // These two roads must always break it, because their recompression shrinks the
            // padding the signature covers.
            EXPECT_TRUE(rewritten.Outcome.SignatureBroken());
        }
    }
}

TEST(StandardClaimingSources, EveryRoadKeepsTheirClaimsTrue) {
    using testsupport::ClaimedStandard;
    struct Case {
        const char* Name;
        ClaimedStandard Standard;
        const char* MaxVersion;
    };
    // MaxVersion is the highest PDF version each claimed standard allows: 1.4 for PDF/A-1b and 1.3
    // for PDF/X-1a:2001.
    const Case cases[] = {{"pdfa1b", ClaimedStandard::PdfA1b, "1.4"},
                          {"pdfx1a", ClaimedStandard::PdfX1a2001, "1.3"}};
    // One library set reads the claims before and after each run; each job builds its own set
    // inside RunRoad.
    const auto library = app::CreateLibraries();
    for (const Case& c : cases) {
        const testsupport::TempDir dir;
        fs::create_directories(dir / "src");
        const fs::path source = dir / "src" / (std::string(c.Name) + ".pdf");
        ASSERT_TRUE(
            testsupport::WriteFileBytes(source, testsupport::StandardClaimingPdf(c.Standard)));
        const app::DocumentClaims before = library.Primary->ReadClaims(source.string());
        ASSERT_TRUE(before.ClaimsStandard()) << c.Name;
        bool anySmaller = false;
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(c.Name) + " " + road.Name);
            const RoadResult result = RunRoad(road, source, dir / road.Name);
            const app::DocumentClaims after = library.Primary->ReadClaims(result.Output.string());
            ASSERT_TRUE(after.Readable);
            // The versions are compared as strings. That orders single-digit versions correctly,
            // for example "1.3" < "1.4".
            EXPECT_LE(after.Version, c.MaxVersion);
            // This check is stricter than the one above: the header must name MaxVersion exactly,
            // so a lower version fails. "%PDF-1.4" is the 8 bytes compared.
            EXPECT_EQ(testsupport::ReadFileBytes(result.Output).substr(0, 8),
                      std::string("%PDF-") + c.MaxVersion);
            // Object streams and cross-reference streams need PDF 1.5, so neither may appear in a
            // file held to 1.4 or 1.3.
            EXPECT_FALSE(after.ObjectStreams);
            EXPECT_FALSE(after.XRefStream);
            EXPECT_EQ(after.Standard(), before.Standard());
            // Only one road in total needs to shrink the file. A road that keeps the source is not
            // a failure here.
            anySmaller =
                anySmaller || platform::FileSize(result.Output) < platform::FileSize(source);
        }
        // The claims did not stop every road from doing its work.
        EXPECT_TRUE(anySmaller) << c.Name;
    }
}

} // namespace
