// Signed and standard-claiming files on the command line: a signed file is copied unchanged
// and explained as such unless --allow-unsigning is given, which warns for each file whose
// signature it breaks; claims of PDF/A and PDF/X survive a folder job.

#include "platform/files.h"
#include "run_cli.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/signing.h"
#include "testsupport/standard_claims_pdf.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using clitest::CliResult;
using clitest::RunCli;
using testsupport::ShellQuote;

// Runs the CLI on a three-page file signed with a testsupport::SigningKey, and on two files that
// claim PDF/A-1b and PDF/X-1a:2001, then checks the outputs byte by byte. The signed test first
// runs every algorithm with --explain and --report-json -, and expects three things: the output
// identical to the signed input, its signature still valid, and the reason given once on each
// stream. It then reruns flate and ultra with --allow-unsigning, and expects a smaller file, a
// broken signature and exactly one warning line. The standards test converts a folder and checks
// each output's header and claim, and that it has no object or cross-reference streams.
TEST(CliSigned, LeftUnchangedOnEveryAlgorithmUnlessUnsigningIsAllowed) {
    const testsupport::TempDir dir;
    const testsupport::SigningKey key(dir / "key");
    // Without a working signing key there is no signed fixture, so the test is skipped rather than
    // failed, with the key's own explanation.
    if (!key.Ready()) {
        GTEST_SKIP() << "no signed fixture: " << key.Problem();
    }
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "plain.pdf", testsupport::TextPagesDocument(3)));
    const fs::path source = dir / "contract.pdf";
    ASSERT_TRUE(key.Sign(dir / "plain.pdf", source));
    // These signed bytes are the reference that every kept output must equal byte for byte.
    const std::string signedBytes = testsupport::ReadFileBytes(source);
    const std::string size = std::to_string(signedBytes.size());

    for (const char* algorithm : {"flate", "runlength", "extreme", "ultra", "smallest"}) {
        SCOPED_TRACE(algorithm);
        const fs::path output = dir / (std::string(algorithm) + ".pdf");
        const CliResult kept =
            RunCli(dir, std::string("--quiet --explain --report-json - --algorithm ") + algorithm +
                            " " + ShellQuote(source.string()) + " " + ShellQuote(output.string()));
        ASSERT_EQ(kept.Status, 0) << kept.Err;
        EXPECT_EQ(testsupport::ReadFileBytes(output), signedBytes);
        EXPECT_TRUE(testsupport::SignatureValid(output)) << testsupport::SignatureReport(output);
        EXPECT_EQ(kept.Err, "  signed: left unchanged\n");
        // With --report-json - the object goes to standard output, and its first line is taken as
        // the JSON; when no newline is found, find gives npos and substr keeps the whole text.
        const auto json = nlohmann::json::parse(kept.Out.substr(0, kept.Out.find('\n')));
        EXPECT_EQ(json["reason"], "signed: left unchanged");
        // An output size equal to the signed size confirms that the report counts the copied file,
        // not a rewritten one.
        EXPECT_EQ(json["output_bytes"], signedBytes.size());
    }

    // Asked to, the roads that find a smaller file rewrite it, each with a warning.
    for (const char* algorithm : {"flate", "ultra"}) {
        SCOPED_TRACE(algorithm);
        const fs::path output = dir / (std::string("unsigned-") + algorithm + ".pdf");
        const CliResult rewritten =
            RunCli(dir, std::string("--quiet --allow-unsigning --algorithm ") + algorithm + " " +
                            ShellQuote(source.string()) + " " + ShellQuote(output.string()));
        ASSERT_EQ(rewritten.Status, 0) << rewritten.Err;
        // Strictly smaller: an equal size would not show that the file was rewritten.
        EXPECT_LT(platform::FileSize(output), static_cast<std::int64_t>(signedBytes.size()));
        EXPECT_FALSE(testsupport::SignatureValid(output));
        // The warning names both paths and ends in one newline, and with --quiet nothing else may
        // appear on standard error.
        EXPECT_EQ(rewritten.Err, "uzeredidiz-cli: warning: " + source.string() +
                                     ": signed; the signature is not valid in " + output.string() +
                                     "\n");
    }
}

// Both inputs go through one folder job per algorithm, extreme and then smallest; each output must
// be smaller and still carry its version header and its claim.
TEST(CliStandards, FolderJobKeepsClaimedStandardsTrue) {
    using testsupport::ClaimedStandard;
    const testsupport::TempDir dir;
    fs::create_directories(dir / "in");
    ASSERT_TRUE(testsupport::WriteFileBytes(
        dir / "in/archive.pdf", testsupport::StandardClaimingPdf(ClaimedStandard::PdfA1b)));
    ASSERT_TRUE(testsupport::WriteFileBytes(
        dir / "in/print.pdf", testsupport::StandardClaimingPdf(ClaimedStandard::PdfX1a2001)));
    for (const char* algorithm : {"extreme", "smallest"}) {
        SCOPED_TRACE(algorithm);
        const CliResult result = RunCli(dir, std::string("--quiet --algorithm ") + algorithm + " " +
                                                 ShellQuote((dir / "in").string()) + " " +
                                                 ShellQuote((dir / "out").string()));
        ASSERT_EQ(result.Status, 0) << result.Err;
        struct Expected {
            const char* Name;
            const char* Header;
            const char* Claim;
        };
        for (const Expected& file : {Expected{"archive.pdf", "%PDF-1.4", "pdfaid:part=\"1\""},
                                     Expected{"print.pdf", "%PDF-1.3", "/GTS_PDFXConformance"}}) {
            SCOPED_TRACE(file.Name);
            const std::string output = testsupport::ReadFileBytes(dir / "out" / file.Name);
            EXPECT_LT(output.size(), testsupport::ReadFileBytes(dir / "in" / file.Name).size());
            // The first eight bytes are the header, which must stay at the fixture's version: 1.4
            // for the archive file, 1.3 for the print file.
            EXPECT_EQ(output.substr(0, 8), file.Header);
            EXPECT_NE(output.find(file.Claim), std::string::npos);
            // Object streams and cross-reference streams belong to PDF 1.5 and later, so neither
            // keyword may appear under these headers.
            EXPECT_EQ(output.find("/ObjStm"), std::string::npos);
            EXPECT_EQ(output.find("/XRef"), std::string::npos);
        }
    }
}

} // namespace
