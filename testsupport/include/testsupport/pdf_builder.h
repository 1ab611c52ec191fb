#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct StreamOptions {
    int lengthDelta = 0;             // added to the true /Length (negative: too short)
    bool omitLength = false;         // no /Length entry at all
    int indirectLengthObject = 0;    // >0: /Length n 0 R, and object n holds the length
    std::string afterKeyword = "\n"; // bytes between "stream" and the data
    std::string beforeEnd = "\n";    // bytes between the data and "endstream"
};

struct XrefOptions {
    bool stream = false;             // a cross-reference stream instead of a classic table
    int streamObjectNumber = 0;      // number of the cross-reference stream (0: next free)
    std::int64_t offsetShift = 0;    // added to every in-use offset (damaged tables)
    std::int64_t startxrefShift = 0; // added to the startxref value
    bool firstNumberOne = false;     // classic table whose subsection starts at 1 instead of 0
    bool prevPointsToSelf = false;   // /Prev names this very section
    std::string entryEnd = "\r\n";   // the two bytes ending each 20-byte entry
    std::string trailerExtra;        // extra trailer entries, e.g. "/Encrypt 5 0 R"
    bool omitEof = false;            // leave out the final %%EOF line
};

// Writes small PDF files for tests: numbered objects and streams at known offsets, then a
// classic cross-reference table or stream, the trailer and startxref. Sections can be
// chained (incremental updates) and broken on purpose through the options above.
class PdfBuilder {
public:
    PdfBuilder& Header(const std::string& line); // default "%PDF-1.4"
    PdfBuilder& Raw(const std::string& bytes);   // appended verbatim at the current position
    PdfBuilder& Object(int number, const std::string& body, int generation = 0);
    PdfBuilder& Stream(int number, const std::string& dictionaryEntries, const std::string& data,
                       const StreamOptions& options = {});
    // Trailer entries other than /Size and /Prev, e.g. "/Root 1 0 R /Info 2 0 R".
    PdfBuilder& Trailer(const std::string& entries);
    // Ends the current section with its cross-reference data; later objects form an
    // incremental update whose trailer carries /Prev.
    PdfBuilder& EndSection(const XrefOptions& options = {});
    std::string Build(const XrefOptions& options = {});

    std::int64_t OffsetOf(int number) const;

private:
    void EnsureHeader();
    std::string m_text;
    std::string m_header = "%PDF-1.4";
    std::string m_trailer;
    bool m_headerWritten = false;
    std::map<int, std::pair<std::int64_t, int>> m_sectionObjects; // number -> offset, gen
    std::map<int, std::int64_t> m_allOffsets;
    int m_highest = 0;
    std::int64_t m_lastXref = -1;
};

// Catalog 1, pages 2, one page 3 whose content stream 4 holds `content`; the trailer names
// the catalog. Further objects can be added before Build().
PdfBuilder OnePagePdf(const std::string& content);

// A complete document of `pages` pages in a flat tree: catalog 1, page tree 2, and for page p
// (from 0) the page object 3 + 2p with `mediaBox` and its own uncompressed content stream
// 4 + 2p holding `content`. A classic cross-reference table ends it.
std::string PagesDocument(int pages, const std::string& content,
                          const std::string& mediaBox = "[0 0 612 792]");
// The same shape where page p's content stream holds contentOf(p), so that pages differ.
std::string PagesDocument(int pages, const std::function<std::string(int page)>& contentOf,
                          const std::string& mediaBox = "[0 0 612 792]");

// PagesDocument with `objects` objects in all: a page per four objects, then small
// dictionaries up to object `objects`; for benchmarks of loading and reading at growing sizes.
std::string GeneratedDocument(int objects, bool xrefStream);

// PagesDocument whose pages hold some 600 bytes of text each, different on every page: a
// document that content compression makes smaller.
std::string TextPagesDocument(int pages);

// A one-page document whose catalog holds a /StructTreeRoot (object 4) with `elements`
// structure elements (objects 5 on) in a tree of fan-out 8: each element names its parent
// with /P, its children with /K and the page with /Pg. Every element's /K also leads back to
// the root, so the graph is cyclic through /K as well as through /P.
std::string StructureTreeDocument(int elements);

// A classic cross-reference entry "oooooooooo ggggg n" plus its end bytes.
std::string XrefEntry(std::int64_t offset, int generation, char type,
                      const std::string& end = "\r\n");

} // namespace testsupport
