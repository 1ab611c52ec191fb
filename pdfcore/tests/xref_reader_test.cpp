/*
 * Exercises TPDFXRefReader and TBPLRawAnalyser on small files, either written by hand or made with
 * PdfBuilder. ReadAll drives the reader the way a caller would: it finds the startxref offset,
 * reads the section chain from there, and collects each entry, trailer and section offset that the
 * three callbacks report. The cases cover the end-marker search, entry line endings, /Prev chains
 * and self-naming loops, cross-reference streams, hybrid files with /XRefStm, and malformed
 * sections that must end without running past the data.
 */
#include "xref_reader.h"

#include "raw_analyser.h"
#include "tests/xref_options.h"
#include "testsupport/pdf_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace pdfcore {
namespace {

using testsupport::PdfBuilder;
using testsupport::XrefEntry;

// Everything the reader reported, in callback order. Each entry is (object number, generation,
// type 'n' or 'f', offset).
struct Recorded {
    std::vector<std::tuple<std::int64_t, std::int64_t, char, std::int64_t>> entries;
    std::vector<std::string> trailers;
    std::vector<std::int64_t> sections;
};

// Reads the chain that starts at the file's startxref offset and returns the reader's result. When
// `hybrid` is given, it receives the reader's Hybrid flag after the read.
bool ReadAll(const std::string& file, Recorded& out, bool* hybrid = nullptr) {
    TPDFXRefReader reader(
        file,
        [&](std::int64_t n, std::int64_t g, char t, std::int64_t o) {
            out.entries.emplace_back(n, g, t, o);
        },
        [&](const std::string& text) { out.trailers.push_back(text); },
        [&](std::int64_t offset) { out.sections.push_back(offset); });
    const bool ok = reader.ReadSection(reader.FindStartXRef());
    if (hybrid != nullptr) {
        *hybrid = reader.Hybrid;
    }
    return ok;
}

std::int64_t StartXRef(const std::string& file) {
    // Only the offset is wanted, so all three callbacks are left empty.
    TPDFXRefReader reader(file, {}, {}, {});
    return reader.FindStartXRef();
}

TEST(TPDFXRefReader, FindStartXRefEndMarkers) {
    const std::string body = "%PDF-1.4\nstartxref\n123\n%%EOF\n";
    EXPECT_EQ(StartXRef(body), 123);
    EXPECT_EQ(StartXRef("%PDF-1.4\nstartxref\n123\n%%E"), 123);         // cut short
    EXPECT_EQ(StartXRef(body + "startxref\n456\n%%EOF\ngarbage"), 456); // the last marker
    EXPECT_EQ(StartXRef("%PDF-1.4\nstartxref\r\n77 % note\r\n%%EOF"), 77);
    EXPECT_EQ(StartXRef("%PDF-1.4\nstartxref\n123\n"), 0); // no end marker
    EXPECT_EQ(StartXRef("%PDF-1.4\n123\n%%EOF"), 0);       // no startxref
    EXPECT_EQ(StartXRef("%PDF-1.4\nstartxref\nabc\n%%EOF"), 0);
}

TEST(TPDFXRefReader, EntryLineEnds) {
    // The reader must accept each of these entry endings, including the single-byte "\n", and
    // still report all three entries with their offsets.
    for (const std::string end : {"\r\n", " \n", "\n", " \r"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        const std::string file =
            PdfBuilder()
                .Object(1, "<< /Type /Catalog >>")
                .Object(2, "(two)")
                .Trailer("/Root 1 0 R")
                .Build(Xref([&](testsupport::XrefOptions& o) { o.entryEnd = end; }));
        Recorded out;
        ASSERT_TRUE(ReadAll(file, out));
        ASSERT_EQ(out.entries.size(), 3u);
        EXPECT_EQ(out.entries[0], std::make_tuple(0, 65535, 'f', 0));
        // The expected offset comes from a second builder with the same objects, so it does not
        // depend on the entry ending under test.
        EXPECT_EQ(std::get<3>(out.entries[2]),
                  PdfBuilder().Object(1, "<< /Type /Catalog >>").Object(2, "(two)").OffsetOf(2));
        EXPECT_EQ(out.trailers.size(), 1u);
    }
}

TEST(TPDFXRefReader, ChainsAndCycles) {
    // An incremental update: the newest section first, then /Prev.
    const std::string updated = PdfBuilder()
                                    .Object(1, "<< /Type /Catalog >>")
                                    .Trailer("/Root 1 0 R")
                                    .EndSection()
                                    .Object(2, "(new)")
                                    .Build();
    Recorded out;
    ASSERT_TRUE(ReadAll(updated, out));
    // One section offset and one trailer per section in the chain.
    EXPECT_EQ(out.sections.size(), 2u);
    EXPECT_EQ(out.trailers.size(), 2u);
    EXPECT_EQ(std::get<0>(out.entries.back()), 1); // the older section comes last

    // /Prev naming its own section ends with failure instead of looping.
    const std::string loop =
        PdfBuilder()
            .Object(1, "<< >>")
            .Trailer("/Root 1 0 R")
            .Build(Xref([](testsupport::XrefOptions& o) { o.prevPointsToSelf = true; }));
    Recorded looped;
    EXPECT_FALSE(ReadAll(loop, looped));
    // The test expects the repeated section to be reported with its offset negated, so the first
    // and last recorded offsets cancel.
    EXPECT_EQ(looped.sections.front(), -looped.sections.back());

    // Stream sections with /Prev pointing to themselves end too.
    const std::string streamLoop = PdfBuilder()
                                       .Object(1, "<< >>")
                                       .Trailer("/Root 1 0 R")
                                       .Build(Xref([](testsupport::XrefOptions& o) {
                                           o.stream = true;
                                           o.prevPointsToSelf = true;
                                       }));
    Recorded streamLooped;
    EXPECT_FALSE(ReadAll(streamLoop, streamLooped));
}

TEST(TPDFXRefReader, StreamSectionsAndHybrid) {
    const std::string file = PdfBuilder()
                                 .Object(1, "<< /Type /Catalog >>")
                                 .Object(2, "[1 2]")
                                 .Trailer("/Root 1 0 R")
                                 .Build(Xref([](testsupport::XrefOptions& o) { o.stream = true; }));
    Recorded out;
    ASSERT_TRUE(ReadAll(file, out));
    // Rows for objects 0 to 2, plus the row the stream carries for itself.
    ASSERT_EQ(out.entries.size(), 4u); // 0, 1, 2 and the stream itself
    EXPECT_EQ(std::get<2>(out.entries[0]), 'f');
    EXPECT_EQ(std::get<2>(out.entries[1]), 'n');
    EXPECT_NE(out.trailers[0].find("/Root 1 0 R"), std::string::npos);

    // A classic table with /XRefStm: its entries first, then the stream's.
    std::string hybrid = PdfBuilder()
                             .Object(1, "<< /Type /Catalog >>")
                             .Raw("")
                             .Build(Xref([](testsupport::XrefOptions& o) { o.stream = true; }));
    // The builder's cross-reference stream becomes object 2, and its offset is what /XRefStm must
    // name.
    const std::size_t streamOffset = hybrid.find("2 0 obj");
    // The classic table starts where the builder's file ends, so startxref points at the appended
    // table and the stream is reached only through /XRefStm.
    const std::size_t tableOffset = hybrid.size();
    hybrid += "xref\n0 2\n" + XrefEntry(0, 65535, 'f') + XrefEntry(15, 0, 'n') +
              "trailer\n<< /Size 3 /Root 1 0 R /XRefStm " + std::to_string(streamOffset) +
              " >>\nstartxref\n" + std::to_string(tableOffset) + "\n%%EOF\n";
    Recorded mixed;
    bool isHybrid = false;
    ASSERT_TRUE(ReadAll(hybrid, mixed, &isHybrid));
    EXPECT_TRUE(isHybrid);
    ASSERT_GE(mixed.entries.size(), 5u);
    // Entry 1 holds the table's offset of 15 from XrefEntry, ahead of the stream's rows.
    EXPECT_EQ(std::get<3>(mixed.entries[1]), 15); // the table's entry for 1 comes first
}

TEST(TPDFXRefReader, HostileSectionsEnd) {
    // A table whose trailer never comes: the search stops at the end of the file.
    const std::string noTrailer =
        "%PDF-1.4\nxref\n0 1\n" + XrefEntry(0, 65535, 'f') + "startxref\n9\n%%EOF\n";
    Recorded a;
    EXPECT_FALSE(ReadAll(noTrailer, a));
    // A stream dictionary followed by ">>" and never "stream".
    const std::string noStream =
        "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 2 /W [1 1 1] >> >>\nendobj\nstartxref\n9\n%%EOF";
    Recorded b;
    EXPECT_FALSE(ReadAll(noStream, b));
    // /W [0 0 0] with a huge /Index names no entries at all.
    const std::string zeroWidths = "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 2 /W [0 0 0] /Index [0 "
                                   "2000000000] /Length 0 >>\nstream\n\nendstream\nendobj\n"
                                   "startxref\n9\n%%EOF";
    Recorded c;
    // With every width 0 a row has no bytes, so the reader succeeds without producing any of the
    // indexed entries.
    EXPECT_TRUE(ReadAll(zeroWidths, c));
    EXPECT_TRUE(c.entries.empty());
    // Fields running past the data stop at its end.
    const std::string shortData =
        "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 9 /W [1 2 1] /Length 5 >>\nstream\n" +
        std::string("\x01\x00\x0f\x00\x01", 5) + "\nendstream\nendobj\nstartxref\n9\n%%EOF";
    Recorded d;
    EXPECT_TRUE(ReadAll(shortData, d));
    ASSERT_EQ(d.entries.size(), 1u);
    EXPECT_EQ(d.entries[0], std::make_tuple(0, 0, 'n', 15));
}

TEST(TBPLRawAnalyser, FindsHeadersAndTrailer) {
    const std::string file = "1 0 obj\n<< >>\nendobj\n" // within the first 47 bytes
                             "endobj2 0 obj (glued)\n"  // glued to endobj: not found
                             "\r7 0 obj\n(a)\nendobj\n"
                             "7 0 obj\n(b)\nendobj\n" // a second copy of 7
                             "12345678901 0 obj null endobj\n"
                             "trailer\n<< /Root 1 0 R /Info << /A 1 >> /Size 8 >>\n";
    TBPLRawAnalyser analyser;
    analyser.Analyse(file);
    // Four headers count: object 1 at offset 0, the two copies of 7, and the 11-digit number. The
    // header glued to "endobj" is not counted.
    ASSERT_EQ(analyser.ObjectCount(), 4);
    EXPECT_EQ(analyser.ObjectNumber(0), 1);
    EXPECT_EQ(analyser.Location(0), 0);
    EXPECT_EQ(analyser.ObjectNumber(1), 7);
    // find returns the first copy, the one after the carriage return, so a header that follows
    // "\r" is recognised.
    EXPECT_EQ(analyser.Location(1), static_cast<std::int64_t>(file.find("7 0 obj")));
    EXPECT_EQ(analyser.ObjectNumber(2), 7);
    EXPECT_EQ(analyser.ObjectNumber(3), -1); // too long for 32 bits
    EXPECT_EQ(analyser.ObjectNumber(4), 0);  // outside the range
    // Cut at the nested dictionary's ">>".
    EXPECT_EQ(analyser.TrailerText(), "<< /Root 1 0 R /Info << /A 1 >>");
    EXPECT_NE(analyser.LogText().find("Object (7 0 obj) found at "), std::string::npos);
    EXPECT_NE(analyser.LogText().find(" \"obj\" tokens in the file\r\n"), std::string::npos);

    TBPLRawAnalyser nextLine;
    // The trailer dictionary is still found when blank lines separate it from the keyword.
    nextLine.Analyse("1 0 obj null endobj\ntrailer\n\n<< /Root 1 0 R >>\n%%EOF");
    EXPECT_EQ(nextLine.TrailerText(), "<< /Root 1 0 R >>");
    TBPLRawAnalyser none;
    // Without any header or trailer keyword, the analyser reports no objects and an empty trailer
    // text.
    none.Analyse("no objects here");
    EXPECT_EQ(none.ObjectCount(), 0);
    EXPECT_EQ(none.TrailerText(), "");
}

} // namespace
} // namespace pdfcore
