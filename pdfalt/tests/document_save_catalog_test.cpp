/*
 * Checks that saving writes the catalog's entries in one fixed order, whatever order the source
 * gives them. OuterKeys reads a saved dictionary body line by line, tracking `<<`/`>>` nesting
 * depth, and collects the name that opens each line at the outer level. The test loads a catalog
 * written in reverse order, saves it, takes object 1's body from the output and compares the keys.
 */
#include "pdfalt/document.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "save_test_support.h"
#include "testsupport/pdf_builder.h"

namespace pdfalt {
namespace {

// The keys of a dictionary body written by the saver, at its outer level, in order.
std::vector<std::string> OuterKeys(const std::string& body) {
    std::vector<std::string> keys;
    std::istringstream lines(body);
    std::string line;
    int depth = 0;
    for (std::size_t at = 0; std::getline(lines, line);) {
        // Depth is tested before this line's own delimiters are counted, so a line such as
        // "/ViewerPreferences << /HideToolbar true >>" still yields its key and leaves depth at 1.
        // This relies on the saver writing one key per line.
        if (depth == 1 && line.starts_with('/')) {
            keys.push_back(line.substr(0, line.find(' ')));
        }
        // Only `<<` and `>>` change depth; lone brackets and single `<` of hex strings are passed
        // over, and the extra `++at` skips the pair's second character.
        for (at = 0; (at = line.find_first_of("<>[]", at)) != std::string::npos; ++at) {
            if (line.compare(at, 2, "<<") == 0 || line.compare(at, 2, ">>") == 0) {
                depth += line[at] == '<' ? 1 : -1;
                ++at;
            }
        }
    }
    return keys;
}

TEST(TkvPDFDocumentSaving, CatalogKeysInTheirOwnOrder) {
    // Every catalog entry the saver writes, given in the source in reverse order.
    const std::string file =
        testsupport::PdfBuilder()
            .Object(1, "<< /AA 12 0 R /OpenAction [3 0 R /Fit] /AcroForm 11 0 R "
                       "/ViewerPreferences << /HideToolbar true >> /Outlines 6 0 R "
                       "/Names << /Dests 5 0 R >> /PageLayout /OneColumn /PageMode /UseThumbs "
                       "/Metadata 9 0 R /Pages 2 0 R /Type /Catalog >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
            .Object(4, "<< /FT /Tx /T (name) >>")
            .Object(5, "<< /Names [(intro) [3 0 R /Fit]] >>")
            .Object(6, "<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 1 >>")
            .Object(7, "<< /Title (One) /Parent 6 0 R /Dest [3 0 R /Fit] >>")
            .Stream(9, "/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")
            .Object(11, "<< /Fields [4 0 R] >>")
            .Object(12, "<< /WC << /S /JavaScript /JS (app.alert\\(1\\)) >> >>")
            .Trailer("/Root 1 0 R")
            .Build();
    TkvPDFDocument document;
    ASSERT_TRUE(document.LoadFromBytes(file));
    std::ostringstream out;
    document.SaveToStream(out, 2);
    const std::string catalog = testing::ObjectBody(out.str(), 1);
    EXPECT_EQ(OuterKeys(catalog),
              (std::vector<std::string>{"/Type", "/Pages", "/Metadata", "/PageMode", "/PageLayout",
                                        "/Names", "/Outlines", "/ViewerPreferences", "/AcroForm",
                                        "/OpenAction", "/AA"}));
    // The saved catalog uses CRLF line ends, and both name values survive the load and save
    // unchanged.
    EXPECT_NE(catalog.find("/PageMode /UseThumbs\r\n/PageLayout /OneColumn\r\n"),
              std::string::npos);
}

} // namespace
} // namespace pdfalt
