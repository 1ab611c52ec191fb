#include "xref_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "pdfalt/errors.h"
#include "tests/error_text.h"
#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/simple_filters.h"

namespace pdfalt {
namespace {

using testsupport::PdfBuilder;
using testsupport::XrefOptions;

// Reader, store and records of one file, as a loader holds them.
struct Structure {
    explicit Structure(std::string bytes) : reader(std::move(bytes), 7) {}
    void Read() { xref.ReadChain(reader.FindStartXref()); }

    TkvPDFStreamReader reader;
    TkvPDFObjectStore store;
    TkvPDFTrailer trailer;
    TkvPDFInfo info;
    TkvXRefReader xref{reader, store, trailer, info};
};

// Options with some fields set (designated initializers would leave the rest uninitialised
// in the compiler's eyes).
template <typename Options, typename Set> Options With(Set set) {
    Options options;
    set(options);
    return options;
}

// A big-endian field of `width` bytes.
std::string Field(std::int64_t value, int width) {
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xFF);
    }
    return bytes;
}

// Hand-written files with known offsets, for cross-reference streams and object streams.
struct Doc {
    Doc& Obj(int number, const std::string& body) {
        offsets[number] = static_cast<std::int64_t>(text.size());
        text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        return *this;
    }
    Doc& StreamObj(int number, const std::string& dict, const std::string& data) {
        return Obj(number, "<< " + dict + " /Length " + std::to_string(data.size()) +
                               " >>\nstream\n" + data + "\nendstream");
    }
    std::string Finish(std::int64_t startxref) const {
        return text + "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
    }
    std::string text = "%PDF-1.5\n";
    std::map<int, std::int64_t> offsets;
};

TEST(TkvXRefReader, ClassicTableAndTrailerValues) {
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Stream(3, "/Filter /FlateDecode", "xyz",
                With<testsupport::StreamOptions>(
                    [](testsupport::StreamOptions& o) { o.indirectLengthObject = 4; }))
        .Object(5, "<< /Producer (p) >>")
        .Trailer("/Root 1 0 R /Info 5 0 R /ID [<0102> <0304>] /Encrypt 9 0 R");
    Structure s(builder.Build());
    s.Read();
    EXPECT_FALSE(s.xref.StartIsStream());
    EXPECT_EQ(s.trailer.RootNumber, 1);
    ASSERT_NE(s.trailer.Info, nullptr);
    EXPECT_EQ(s.trailer.Info->ObjectNumber, 5);
    EXPECT_EQ(s.trailer.Info->Owner, 7u);
    ASSERT_NE(As<TkvPDFArrayObject>(s.trailer.ID.get()), nullptr);
    EXPECT_EQ(As<TkvPDFIndirectReference>(s.trailer.Encrypt.get())->ObjectNumber, 9);
    EXPECT_EQ(s.xref.Table().Count(), 6);
    EXPECT_EQ(s.xref.Table().Find(0), nullptr); // the free head entry is not kept
    for (const int number : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(number);
        const TkvXRefItem* item = s.xref.Table().Find(number);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Offset, builder.OffsetOf(number));
        EXPECT_EQ(item->ObjectNumber, number);
        EXPECT_EQ(item->EntryType, 'n');
        const auto object = s.xref.ReadObjectAt(item->Offset);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->ObjectNumber, number);
    }
    // The stream's /Length is an indirect object the store does not hold: read from the file.
    const auto stream = s.xref.ReadObjectAt(builder.OffsetOf(3));
    EXPECT_EQ(As<TkvPDFStreamObject>(stream->Value.get())->Data, "xyz");
    EXPECT_EQ(s.xref.ReadObjectAt(0), nullptr);
}

TEST(TkvXRefReader, NewerSectionsWinExceptForFreeEntries) {
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog >>")
        .Object(2, "(old)")
        .Object(5, "(five)")
        .Trailer("/Root 1 0 R /Info 5 0 R /ID [<01> <01>]")
        .EndSection();
    const std::int64_t oldTwo = builder.OffsetOf(2);
    builder.Object(2, "(new)").Object(6, "<< /Type /Catalog >>").Trailer("/Root 6 0 R");
    // The update's table lists 1 and 5 as free: the older in-use entries stay.
    Structure s(builder.Build());
    s.Read();
    EXPECT_EQ(s.xref.Table().Find(2)->Offset, builder.OffsetOf(2));
    EXPECT_NE(builder.OffsetOf(2), oldTwo);
    ASSERT_NE(s.xref.Table().Find(5), nullptr);
    EXPECT_EQ(s.xref.Table().Find(5)->Offset, builder.OffsetOf(5));
    EXPECT_NE(s.xref.Table().Find(1), nullptr);
    EXPECT_EQ(s.trailer.RootNumber, 6); // from the newest trailer
    EXPECT_EQ(s.trailer.Info, nullptr); // the newest trailer names none
    EXPECT_NE(s.trailer.ID, nullptr);   // taken from the older one
}

TEST(TkvXRefReader, ChainsThatLoopEndWithATypedError) {
    PdfBuilder self;
    self.Object(1, "<< >>").Trailer("/Root 1 0 R");
    Structure selfPrev(
        self.Build(With<XrefOptions>([&](XrefOptions& o) { o.prevPointsToSelf = true; })));
    EXPECT_EQ(ErrorOf([&] { selfPrev.Read(); }).rfind("Cross-reference chain leads back", 0), 0u);

    // Two sections whose /Prev entries name each other. The first one's /Prev is written
    // with ten digits so that its final value does not move the second section.
    const auto build = [](std::int64_t target) {
        char prev[32];
        std::snprintf(prev, sizeof prev, "/Prev %010lld", static_cast<long long>(target));
        PdfBuilder builder;
        builder.Object(1, "<< >>")
            .Trailer("/Root 1 0 R")
            .EndSection(With<XrefOptions>([&](XrefOptions& o) { o.trailerExtra = prev; }));
        builder.Object(2, "<< >>");
        return builder.Build();
    };
    const std::string probe = build(0);
    const std::int64_t second = Structure(probe).reader.FindStartXref();
    Structure loop(build(second));
    EXPECT_EQ(ErrorOf([&] { loop.Read(); }),
              "Cross-reference chain leads back to offset " + std::to_string(second));

    // /XRefStm naming the very section whose trailer holds it.
    PdfBuilder withStm;
    withStm.Object(1, "<< >>").Trailer("/Root 1 0 R");
    const std::string first = withStm.Build(
        With<XrefOptions>([&](XrefOptions& o) { o.trailerExtra = "/XRefStm 0000000000"; }));
    const std::int64_t at = Structure(first).reader.FindStartXref();
    char stm[32];
    std::snprintf(stm, sizeof stm, "/XRefStm %010lld", static_cast<long long>(at));
    PdfBuilder again;
    again.Object(1, "<< >>").Trailer("/Root 1 0 R");
    Structure stmLoop(
        again.Build(With<XrefOptions>([&](XrefOptions& o) { o.trailerExtra = stm; })));
    EXPECT_NE(ErrorOf([&] { stmLoop.Read(); }), "");
}

TEST(TkvXRefReader, StartAndPrevOffsetsAtNeitherKind) {
    PdfBuilder shifted;
    shifted.Object(1, "<< >>").Trailer("/Root 1 0 R");
    Structure corrupt(
        shifted.Build(With<XrefOptions>([&](XrefOptions& o) { o.startxrefShift = -3; })));
    EXPECT_EQ(ErrorOf([&] { corrupt.Read(); }), "File is corrupted");

    PdfBuilder prevToHeader;
    prevToHeader.Object(1, "<< >>").Trailer("/Root 1 0 R");
    Structure ignored(
        prevToHeader.Build(With<XrefOptions>([&](XrefOptions& o) { o.trailerExtra = "/Prev 3"; })));
    ignored.Read(); // a /Prev at neither kind is ignored
    EXPECT_NE(ignored.xref.Table().Find(1), nullptr);

    // One byte before "xref": the five bytes trimmed of white space still read "xref".
    PdfBuilder early;
    early.Object(1, "<< >>").Trailer("/Root 1 0 R");
    Structure oneEarly(
        early.Build(With<XrefOptions>([&](XrefOptions& o) { o.startxrefShift = -1; })));
    oneEarly.Read();
    EXPECT_NE(oneEarly.xref.Table().Find(1), nullptr);
}

TEST(TkvXRefReader, ClassicTableErrors) {
    struct TableCase {
        const char* name;
        std::string table;
        const char* error;
    };
    const TableCase cases[] = {
        {"truncated_entry", "xref\n0 2\n0000000000 65535 f \n00000\n", "Error reading PDF trailer"},
        {"bad_offset", "xref\n0 1\n00000000x9 00000 n \ntrailer\n<< >>\n",
         "'00000000x9' is not a valid integer value"},
        {"negative_count", "xref\n0 -1\ntrailer\n<< >>\n", "Error reading cross-reference table"},
        {"count_past_data", "xref\n0 900000000\n0000000009 00000 n \ntrailer\n<< >>\n",
         "Error reading cross-reference table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = "%PDF-1.4\n";
        Structure s(pdf + c.table + "startxref\n9\n%%EOF\n");
        EXPECT_EQ(ErrorOf([&] { s.Read(); }), c.error);
    }
    Structure empty("%PDF-1.4\nxref\ntrailer\n<< /Root 1 0 R >>\nstartxref\n9\n%%EOF\n");
    empty.Read(); // a table without subsections
    EXPECT_TRUE(empty.xref.Table().Empty());
    EXPECT_EQ(empty.trailer.RootNumber, 1);
}

TEST(TkvXRefReader, CrossReferenceStreamFromTheBuilder) {
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog >>").Object(2, "(two)").Trailer("/Root 1 0 R");
    Structure s(builder.Build(With<XrefOptions>([&](XrefOptions& o) { o.stream = true; })));
    s.Read();
    EXPECT_TRUE(s.xref.StartIsStream());
    EXPECT_EQ(s.trailer.RootNumber, 1);
    EXPECT_TRUE(s.xref.Table().Empty());
    const TkvXRefStmItem* two = s.xref.StreamEntries().Find(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->EntryType, 1);
    EXPECT_EQ(two->Field2, builder.OffsetOf(2));
    EXPECT_EQ(s.xref.StreamEntries().Find(0)->EntryType, 0);
    EXPECT_EQ(s.xref.StreamEntries().Count(), 4); // objects 0..3, the stream itself is 3
    EXPECT_EQ(s.xref.OffsetOf(2), builder.OffsetOf(2));
}

// Builds a file whose only section is a cross-reference stream with the given dictionary
// entries and (already encoded) data; object 1 is a catalog.
std::string XRefStreamFile(const std::string& entries, const std::string& data) {
    Doc doc;
    doc.Obj(1, "<< /Type /Catalog >>");
    const std::int64_t at = static_cast<std::int64_t>(doc.text.size());
    doc.StreamObj(9, "/Type /XRef /Root 1 0 R " + entries, data);
    return doc.Finish(at);
}

TEST(TkvXRefReader, CrossReferenceStreamFields) {
    // /W [1 2 0]: the third field of every entry is 0.
    {
        const std::string rows = Field(1, 1) + Field(9, 2) + Field(2, 1) + Field(300, 2);
        Structure s(XRefStreamFile("/W [1 2 0] /Index [4 2]", rows));
        s.Read();
        const TkvXRefStmItem* four = s.xref.StreamEntries().Find(4);
        ASSERT_NE(four, nullptr);
        EXPECT_EQ(four->EntryType, 1);
        EXPECT_EQ(four->Field2, 9);
        EXPECT_EQ(four->Field3, 0);
        EXPECT_EQ(s.xref.StreamEntries().Find(5)->Field2, 300);
        EXPECT_EQ(s.xref.StreamEntries().Find(5)->Field3, 0);
        EXPECT_EQ(s.xref.StreamEntries().Find(3), nullptr);
    }
    // No type field: every entry is in use.
    {
        Structure s(XRefStreamFile("/W [0 2 1] /Size 2",
                                   Field(5, 2) + Field(0, 1) + Field(9, 2) + Field(1, 1)));
        s.Read();
        EXPECT_EQ(s.xref.StreamEntries().Find(1)->EntryType, 1);
        EXPECT_EQ(s.xref.StreamEntries().Find(1)->Field3, 1);
    }
    // /Index pairs in order; a count of 0 ends the list.
    {
        const std::string rows =
            Field(1, 1) + Field(11, 2) + Field(1, 1) + Field(22, 2) + Field(1, 1) + Field(33, 2);
        Structure s(XRefStreamFile("/W [1 2 0] /Index [3 1 10 2 50 0 60 1]", rows));
        s.Read();
        EXPECT_EQ(s.xref.StreamEntries().Find(3)->Field2, 11);
        EXPECT_EQ(s.xref.StreamEntries().Find(10)->Field2, 22);
        EXPECT_EQ(s.xref.StreamEntries().Find(11)->Field2, 33);
        EXPECT_EQ(s.xref.StreamEntries().Find(60), nullptr);
    }
    // A huge /Size over little data: the entries stop where the data ends.
    {
        Structure s(XRefStreamFile("/W [1 2 0] /Size 2000000000", Field(1, 1) + Field(7, 2)));
        s.Read();
        EXPECT_EQ(s.xref.StreamEntries().Entries().size(), 1u);
    }
    struct BadCase {
        const char* name;
        std::string entries;
    };
    const BadCase bad[] = {
        {"no_w", "/Size 1"},
        {"short_w", "/W [1 2] /Size 1"},
        {"zero_widths", "/W [0 0 0] /Size 5"},
        {"negative_width", "/W [1 -2 1] /Size 1"},
        {"wide_width", "/W [1 9 1] /Size 1"},
        {"no_size", "/W [1 2 0]"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        Structure s(XRefStreamFile(c.entries, Field(1, 4)));
        EXPECT_EQ(ErrorOf([&] { s.Read(); }), "Invalid cross-reference stream");
    }
}

TEST(TkvXRefReader, CrossReferenceStreamWithFlateAndPngPredictor) {
    // Three entries of /W [1 2 1], each row PNG "Up" against the previous decoded row.
    const std::string plain[] = {Field(0, 1) + Field(0, 2) + Field(255, 1),
                                 Field(1, 1) + Field(15, 2) + Field(0, 1),
                                 Field(2, 1) + Field(7, 2) + Field(3, 1)};
    std::string encoded;
    std::string above(4, '\0');
    for (const auto& row : plain) {
        encoded += '\x02';
        for (int i = 0; i < 4; ++i) {
            encoded += static_cast<char>(row[i] - above[i]);
        }
        above = row;
    }
    Structure s(XRefStreamFile("/W [1 2 1] /Size 3 /Filter /FlateDecode "
                               "/DecodeParms << /Columns 4 /Predictor 12 >>",
                               testsupport::DeflateData(encoded, 9)));
    s.Read();
    EXPECT_EQ(s.xref.StreamEntries().Find(0)->Field3, 255);
    EXPECT_EQ(s.xref.StreamEntries().Find(1)->Field2, 15);
    const TkvXRefStmItem* compressed = s.xref.StreamEntries().Find(2);
    EXPECT_EQ(compressed->EntryType, 2);
    EXPECT_EQ(compressed->Field2, 7);
    EXPECT_EQ(compressed->Field3, 3);

    Structure badTag(
        XRefStreamFile("/W [1 2 1] /Size 1 /Filter /FlateDecode "
                       "/DecodeParms << /Columns 4 /Predictor 12 >>",
                       testsupport::DeflateData(std::string("\x07\x01\x00\x00\x00", 5), 9)));
    EXPECT_EQ(ErrorOf([&] { badTag.Read(); }), "Improper PNG algorithm tag in stream");
}

TEST(TkvXRefReader, HybridFileReadsItsXRefStm) {
    // Objects 1 and 2 are plain; object 3 lives in object stream 4 and is listed only by the
    // cross-reference stream named by /XRefStm.
    Doc doc;
    doc.Obj(1, "<< /Type /Catalog >>").Obj(2, "(two)");
    const std::string objects = "3 0 ";
    const std::string content = objects + "<< /Hidden true >>";
    doc.StreamObj(
        4, "/Type /ObjStm /N 1 /First " + std::to_string(objects.size()) + " /Filter /FlateDecode",
        testsupport::DeflateData(content, 9));
    const std::int64_t stm = static_cast<std::int64_t>(doc.text.size());
    doc.StreamObj(5, "/Type /XRef /Size 6 /W [1 2 1] /Index [3 2]",
                  Field(2, 1) + Field(4, 2) + Field(0, 1) + Field(1, 1) + Field(doc.offsets[4], 2) +
                      Field(0, 1));
    const std::int64_t table = static_cast<std::int64_t>(doc.text.size());
    std::string xref = "xref\n0 3\n" + testsupport::XrefEntry(0, 65535, 'f') +
                       testsupport::XrefEntry(doc.offsets[1], 0, 'n') +
                       testsupport::XrefEntry(doc.offsets[2], 0, 'n') +
                       "trailer\n<< /Size 6 "
                       "/Root 1 0 R /XRefStm " +
                       std::to_string(stm) + " >>\n";
    doc.text += xref;
    Structure s(doc.Finish(table));
    s.Read();
    EXPECT_FALSE(s.xref.StartIsStream());
    EXPECT_EQ(s.xref.StreamEntries().Find(3)->EntryType, 2);
    s.xref.ExpandObjectStreams();
    TkvPDFIndirectReference three(7, 3, 0);
    const auto* hidden = s.store.ResolveDict(&three);
    ASSERT_NE(hidden, nullptr);
    EXPECT_NE(hidden->Find("/Hidden"), nullptr);
}

// An update of a hybrid file: its classic table is empty and its /XRefStm places a new
// catalog. The update wins over the older classic table's entry.
TEST(TkvXRefReader, HybridUpdateWinsOverTheOlderTable) {
    Doc doc;
    doc.Obj(1, "<< /Type /Catalog /Old true >>");
    const std::int64_t oldTable = static_cast<std::int64_t>(doc.text.size());
    doc.text += "xref\n0 2\n" + testsupport::XrefEntry(0, 65535, 'f') +
                testsupport::XrefEntry(doc.offsets[1], 0, 'n') +
                "trailer\n<< /Size 2 /Root 1 0 R >>\n";
    doc.Obj(1, "<< /Type /Catalog /New true >>");
    const std::int64_t stm = static_cast<std::int64_t>(doc.text.size());
    doc.StreamObj(2, "/Type /XRef /Size 3 /W [1 2 1] /Index [1 1]",
                  Field(1, 1) + Field(doc.offsets[1], 2) + Field(0, 1));
    const std::int64_t update = static_cast<std::int64_t>(doc.text.size());
    doc.text += "xref\n0 0\ntrailer\n<< /Size 3 /Root 1 0 R /Prev " + std::to_string(oldTable) +
                " /XRefStm " + std::to_string(stm) + " >>\n";
    Structure s(doc.Finish(update));
    s.Read();
    EXPECT_EQ(s.xref.OffsetOf(1), doc.offsets[1]);
}

// Objects of one object stream: (number, text).
using Contained = std::vector<std::pair<int, std::string>>;

// A file with object streams 10, 20, ... holding `containers`, and a cross-reference stream
// listing `entries` (type, field 2, field 3 for objects 0..n-1). A type-1 entry whose field 2
// is -k gets the offset of object k.
std::string ObjectStreamFile(const std::vector<Contained>& containers,
                             std::vector<std::array<std::int64_t, 3>> entries,
                             const std::string& trailerEntries) {
    Doc doc;
    int number = 10;
    for (const auto& objects : containers) {
        std::string pairs;
        std::string bodies;
        for (const auto& [objectNumber, text] : objects) {
            pairs += std::to_string(objectNumber) + " " + std::to_string(bodies.size()) + " ";
            bodies += text + " ";
        }
        doc.StreamObj(number,
                      "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                          std::to_string(pairs.size()) + " /Filter /FlateDecode",
                      testsupport::DeflateData(pairs + bodies, 9));
        number += 10;
    }
    std::string rows;
    for (auto& entry : entries) {
        if (entry[0] == 1 && entry[1] < 0) {
            entry[1] = doc.offsets[static_cast<int>(-entry[1])];
        }
        rows += Field(entry[0], 1) + Field(entry[1], 4) + Field(entry[2], 2);
    }
    const std::int64_t at = static_cast<std::int64_t>(doc.text.size());
    doc.StreamObj(
        99, "/Type /XRef /W [1 4 2] /Size " + std::to_string(entries.size()) + " " + trailerEntries,
        rows);
    return doc.Finish(at);
}

TEST(TkvXRefReader, ObjectStreamsExpandIntoTheStore) {
    // Object 1 (catalog), 2 (pages), 3 (info) in container 10; object 4 in container 20.
    const std::vector<Contained> containers = {{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                {2, "<< /Type /Pages /Count 0 >>"},
                                                {3, "<< /Producer (x) >>"}},
                                               {{4, "[4 0 R]"}}};
    const std::vector<std::array<std::int64_t, 3>> entries = {
        {0, 0, 0}, {2, 10, 0}, {2, 10, 1}, {2, 10, 2},  {2, 20, 0}, {0, 0, 0}, {0, 0, 0},
        {0, 0, 0}, {0, 0, 0},  {0, 0, 0},  {1, -10, 0}, {0, 0, 0},  {0, 0, 0}, {0, 0, 0},
        {0, 0, 0}, {0, 0, 0},  {0, 0, 0},  {0, 0, 0},   {0, 0, 0},  {0, 0, 0}, {1, -20, 0}};
    Structure s(ObjectStreamFile(containers, entries, "/Root 1 0 R /Info 3 0 R"));
    s.Read();
    s.xref.ExpandObjectStreams();
    ASSERT_EQ(s.store.Count(), 3); // catalog, pages, object 4; the information went to `info`
    EXPECT_EQ(s.store.Item(0)->ObjectNumber, 1);
    EXPECT_EQ(s.store.Item(0)->UseCount, 1);
    EXPECT_EQ(s.store.Item(1)->ObjectNumber, 2);
    EXPECT_EQ(s.store.Item(1)->UseCount, 0); // a /Pages dictionary is not marked
    EXPECT_EQ(s.store.Item(2)->ObjectNumber, 4);
    EXPECT_EQ(s.store.Item(2)->Owner, 7u);
    EXPECT_EQ(s.store.Item(2)->Generation, 0);
    EXPECT_NE(s.info.Dict().Find("/Producer"), nullptr);
    s.xref.ExpandObjectStreams(); // each container once
    EXPECT_EQ(s.store.Count(), 3);
}

TEST(TkvXRefReader, ObjectStreamsKeepOnlyCurrentCopies) {
    // Object 1 appears in both containers; the entries place it in container 20.
    const std::vector<Contained> containers = {{{1, "(old)"}}, {{1, "(new)"}}};
    std::vector<std::array<std::int64_t, 3>> entries(21, {0, 0, 0});
    entries[1] = {2, 20, 0};
    entries[2] = {2, 10, 0}; // makes container 10 expand too
    entries[10] = {1, -10, 0};
    entries[20] = {1, -20, 0};
    Structure s(ObjectStreamFile(containers, entries, "/Root 1 0 R"));
    s.Read();
    s.xref.ExpandObjectStreams();
    TkvPDFIndirectReference one(7, 1, 0);
    EXPECT_EQ(s.store.ResolveString(&one)->Text, "(new)");
}

TEST(TkvXRefReader, BrokenObjectStreams) {
    struct BadCase {
        const char* name;
        std::vector<Contained> containers;
        std::vector<std::array<std::int64_t, 3>> entries;
        const char* error;
    };
    std::vector<std::array<std::int64_t, 3>> selfContained(11, {0, 0, 0});
    selfContained[1] = {2, 10, 0};
    selfContained[10] = {2, 10, 1}; // the container claims to live inside itself
    std::vector<std::array<std::int64_t, 3>> outside(11, {0, 0, 0});
    outside[1] = {2, 500, 0}; // no such container
    std::vector<std::array<std::int64_t, 3>> missingPairs(11, {0, 0, 0});
    missingPairs[1] = {2, 10, 0};
    missingPairs[10] = {1, -10, 0};
    const BadCase cases[] = {
        {"self_contained", {{{1, "1"}}}, selfContained, "Invalid object stream (10)"},
        {"outside_the_list", {{{1, "1"}}}, outside, "Invalid object stream (500)"},
        {"plain_container_reads", {{{1, "1"}}}, missingPairs, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Structure s(ObjectStreamFile(c.containers, c.entries, "/Root 1 0 R"));
        s.Read();
        EXPECT_EQ(ErrorOf([&] { s.xref.ExpandObjectStreams(); }), c.error);
    }
    // /N larger than the pairs written: the pair reading runs out of tokens.
    Doc doc;
    doc.StreamObj(10, "/Type /ObjStm /N 1000000000 /First 4", "1 0 5");
    const std::string rows =
        Field(0, 1) + Field(0, 4) + Field(0, 2) + Field(2, 1) + Field(10, 4) + Field(0, 2);
    std::string rowsAll = rows;
    for (int i = 2; i < 10; ++i) {
        rowsAll += Field(0, 1) + Field(0, 4) + Field(0, 2);
    }
    rowsAll += Field(1, 1) + Field(doc.offsets[10], 4) + Field(0, 2);
    const std::int64_t at = static_cast<std::int64_t>(doc.text.size());
    doc.StreamObj(99, "/Type /XRef /W [1 4 2] /Size 11", rowsAll);
    Structure huge(doc.Finish(at));
    huge.Read();
    EXPECT_EQ(ErrorOf([&] { huge.xref.ExpandObjectStreams(); }), "'' is not a valid integer value");
}

TEST(TkvXRefReader, StreamLengthFallbacks) {
    PdfBuilder builder;
    builder.Object(1, "<< >>")
        .Stream(2, "/Length1 5", "Hello",
                With<testsupport::StreamOptions>([](testsupport::StreamOptions& o) {
                    o.lengthDelta = -5;
                })) // /Length 0 is wrong
        .Stream(3, "", "World", With<testsupport::StreamOptions>([](testsupport::StreamOptions& o) {
                    o.omitLength = true;
                }))
        .Trailer("/Root 1 0 R");
    Structure s(builder.Build());
    s.Read();
    EXPECT_EQ(As<TkvPDFStreamObject>(s.xref.ReadObjectAt(builder.OffsetOf(2))->Value.get())->Data,
              "Hello");
    // No /Length at all: the data runs to "endstream".
    EXPECT_EQ(As<TkvPDFStreamObject>(s.xref.ReadObjectAt(builder.OffsetOf(3))->Value.get())->Data,
              "World\n");
    const std::int64_t notAnObject = builder.OffsetOf(2) + 2;
    EXPECT_EQ(ErrorOf([&] { s.xref.ReadObjectAt(notAnObject); }),
              "Unexpected PDF object encountered");
}

// A host that records what the reader hands it.
struct RecordingHost : TkvXRefHost {
    void StatusMessage(const std::string& text) override { messages.push_back(text); }
    void WalkReferences(TkvPDFObject& value) override { walked.push_back(value.Kind); }
    std::vector<std::string> messages;
    std::vector<TkvObjectKind> walked;
};

TEST(TkvXRefReader, HostHearsStatusAndWalks) {
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog >>").Trailer("/Root 1 0 R").EndSection();
    builder.Stream(2, "", "data").Trailer("/Root 1 0 R");
    const std::string pdf =
        builder.Build(With<XrefOptions>([&](XrefOptions& o) { o.stream = true; }));
    TkvPDFStreamReader reader(pdf, 1);
    TkvPDFObjectStore store;
    TkvPDFTrailer trailer;
    TkvPDFInfo info;
    RecordingHost host;
    TkvXRefReader xref(reader, store, trailer, info, &host);
    xref.ReadChain(reader.FindStartXref());
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Reading Cross-Reference Stream Table",
                                                       "Reading Cross-Reference Table"}));
    EXPECT_TRUE(host.walked.empty()); // the /XRef stream's dictionary is not walked
    xref.ReadObjectAt(builder.OffsetOf(2));
    EXPECT_EQ(host.walked, std::vector<TkvObjectKind>{TkvObjectKind::Dict});
}

// Reads the structure of a real file and every object its cross-reference data names.
// Returns the error text, or "" when everything read.
std::string ReadEverything(const std::string& bytes, std::size_t* objects) {
    try {
        Structure s(bytes);
        s.reader.ReadHeaderVersion();
        s.Read();
        // Object streams of an encrypted file are encrypted: the loader expands them once
        // the decryptor is set.
        if (s.trailer.Encrypt == nullptr) {
            s.xref.ExpandObjectStreams();
        }
        *objects = static_cast<std::size_t>(s.store.Count());
        for (const auto& [number, item] : s.xref.Table().Entries()) {
            if (s.xref.ReadObjectAt(item.Offset)) {
                ++*objects;
            }
        }
        for (const auto& [number, entry] : s.xref.StreamEntries().Entries()) {
            if (entry.EntryType == 1 && s.xref.Table().Find(number) == nullptr &&
                s.xref.ReadObjectAt(entry.Field2)) {
                ++*objects;
            }
        }
    } catch (const EkvPDFError& error) {
        return error.what();
    }
    return "";
}

TEST(TkvXRefReader, RealFilesReadWhole) {
    // Files damaged on purpose (bad*, damaged-*, broken xref tables, junk before the header,
    // encryption we refuse) are read only for robustness: they must end in a typed error or
    // read, never crash. Every other file must read without error.
    const std::vector<std::string> damaged = {
        "bad",
        "damaged-stream",
        "leading-junk",
        "no-space-in-xref",
        "xref-with-short-size",
        "recover-xref-stream",
        "broken-lzw",
        "short-O-U",
        "bad-encryption-length",
        "filter-abbreviation"}; // "/Fl" is refused as an unsupported filter
    std::size_t files = 0;
    for (const char* folder : {"real", "peer"}) {
        for (const auto& path : testsupport::CorpusFiles(folder)) {
            SCOPED_TRACE(path.string());
            const std::string name = path.stem().string();
            const bool isDamaged = std::any_of(damaged.begin(), damaged.end(), [&](const auto& p) {
                return name.rfind(p, 0) == 0;
            });
            std::size_t objects = 0;
            const std::string error = ReadEverything(testsupport::ReadFileBytes(path), &objects);
            if (!isDamaged) {
                EXPECT_EQ(error, "");
                EXPECT_GT(objects, 0u);
            }
            ++files;
        }
    }
    if (files == 0) {
        GTEST_SKIP() << "corpus folder ../shared/corpus not found";
    }
}

} // namespace
} // namespace pdfalt
