// What a claimed standard allows a rewrite, and when a candidate breaks a claim.

#include "app/job/document_claims.h"

#include <gtest/gtest.h>

namespace {

// Every claim set built here is readable and names a version. An unreadable set appears below only
// as a default DocumentClaims.
app::DocumentClaims Claims(const std::string& version) {
    app::DocumentClaims claims;
    claims.Readable = true;
    claims.Version = version;
    return claims;
}

// An empty maxVersion means no version cap. The cases expect ClassicStructure to be true for
// PDF/A-1, PDF/X-1, X-1a and X-3, and false for PDF/A-2, A-4, X-4 and files that claim nothing.
TEST(ClaimedStandards, LimitsOfEachClaimAndOfSeveral) {
    struct Case {
        const char* name;
        app::DocumentClaims source;
        std::string maxVersion;
        bool classic;
    };
    auto pdfa = [](const char* part, const char* version) {
        app::DocumentClaims claims = Claims(version);
        claims.PdfaPart = part;
        claims.PdfaConformance = "B";
        return claims;
    };
    auto pdfx = [](const char* claim, const char* version) {
        app::DocumentClaims claims = Claims(version);
        claims.InfoPdfxVersion = claim;
        return claims;
    };
    // This source carries a PDF/A-1 claim and an XMP PDF/X-1a:2001 claim at version 1.3. The
    // expected cap is 1.3, the lower of the two limits, while PDF/A-1 alone allows 1.4.
    app::DocumentClaims both = pdfa("1", "1.3");
    both.XmpPdfxVersion = "PDF/X-1a:2001";
    // This claim names a PDF/X version the cases give no limits for, on a 1.7 file that already
    // uses object streams. It is expected to keep 1.7 and not to force a classic structure.
    app::DocumentClaims unknownCompact = pdfx("PDF/X-9", "1.7");
    unknownCompact.ObjectStreams = true;
    // An unknown claim takes its limits from the source. For pdfa("9", "1.5"), the cap stays 1.5
    // and classic is true, since that helper sets no object streams.
    const Case cases[] = {
        {"no claim", Claims("1.7"), "", false},
        {"PDF/A-1", pdfa("1", "1.4"), "1.4", true},
        {"PDF/A-2", pdfa("2", "1.7"), "1.7", false},
        {"PDF/A-4", pdfa("4", "2.0"), "2.0", false},
        {"PDF/X-1a:2001", pdfx("PDF/X-1a:2001", "1.3"), "1.3", true},
        {"PDF/X-1:2001 version key", pdfx("PDF/X-1:2001", "1.3"), "1.3", true},
        {"PDF/X-1a:2003", pdfx("PDF/X-1a:2003", "1.4"), "1.4", true},
        {"PDF/X-3:2002", pdfx("PDF/X-3:2002", "1.3"), "1.3", true},
        {"PDF/X-3:2003", pdfx("PDF/X-3:2003", "1.4"), "1.4", true},
        {"PDF/X-4", pdfx("PDF/X-4", "1.6"), "1.6", false},
        {"the strictest of two claims", both, "1.3", true},
        {"a source already above its standard is held to its own version",
         pdfx("PDF/X-1a:2001", "1.4"), "1.4", true},
        {"an unknown claim keeps the source's version and structure", unknownCompact, "1.7", false},
        {"an unknown claim on a classic file", pdfa("9", "1.5"), "1.5", true},
    };
    // The case name is printed with any failure because the loop has no SCOPED_TRACE.
    for (const Case& c : cases) {
        const app::StandardLimits limits = app::LimitsFor(c.source);
        EXPECT_EQ(limits.MaxVersion, c.maxVersion) << c.name;
        EXPECT_EQ(limits.ClassicStructure, c.classic) << c.name;
    }
}

// The source claims PDF/X-1:2001 in its version key and PDF/X-1a:2001 as its conformance. The
// expected messages name both, joined by ", ".
TEST(ClaimedStandards, BrokenClaimNamesTheFirstBreach) {
    app::DocumentClaims source = Claims("1.3");
    source.InfoPdfxVersion = "PDF/X-1:2001";
    source.InfoPdfxConformance = "PDF/X-1a:2001";
    // Each candidate copies every source claim and changes only the version. Each variant below
    // then breaks exactly one thing.
    auto candidate = [&](const std::string& version) {
        app::DocumentClaims claims = source;
        claims.Version = version;
        return claims;
    };
    app::DocumentClaims packed = candidate("1.3");
    packed.ObjectStreams = true;
    app::DocumentClaims xrefStream = candidate("1.3");
    xrefStream.XRefStream = true;
    app::DocumentClaims lost = candidate("1.3");
    lost.InfoPdfxConformance.clear();
    const std::string standard = "PDF/X-1:2001, PDF/X-1a:2001";
    // An empty string means no breach. The same version with the same claims passes.
    EXPECT_EQ(app::BrokenClaim(source, candidate("1.3")), "");
    EXPECT_EQ(app::BrokenClaim(source, candidate("1.4")), standard + " allows PDF 1.3, not 1.4");
    EXPECT_EQ(app::BrokenClaim(source, packed), standard + " allows no object streams");
    EXPECT_EQ(app::BrokenClaim(source, xrefStream), standard + " allows no cross-reference stream");
    EXPECT_EQ(app::BrokenClaim(source, lost),
              "claims PDF/X-1:2001 where the source claims " + standard);
    // A default DocumentClaims is unreadable. That answer is expected in place of any version or
    // structure message.
    EXPECT_EQ(app::BrokenClaim(source, app::DocumentClaims{}), "its claims cannot be read");
    // A source without claims sets no demand.
    EXPECT_EQ(app::BrokenClaim(Claims("1.4"), packed), "");
}

} // namespace
