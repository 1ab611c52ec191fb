#include "pdfalt/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_access.h"
#include "pdfalt/errors.h"
#include "tests/error_text.h"
#include "testsupport/pdf_builder.h"

namespace pdfalt {
namespace {

using testsupport::PdfBuilder;

// Catalog 1 with `entries` besides its page tree (2 -> page 3); objects 4 to 7 are a form
// field, a name tree of destinations, a destination array and a form dictionary for entries
// to name.
std::string CatalogFile(const std::string& entries) {
    return PdfBuilder()
        .Object(1, "<< /Type /Catalog /Pages 2 0 R " + entries + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        .Object(4, "<< /FT /Tx /T (name) >>")
        .Object(5, "<< /Names [(intro) 6 0 R] >>")
        .Object(6, "[3 0 R /Fit]")
        .Object(7, "<< /Fields [4 0 R] >>")
        .Trailer("/Root 1 0 R")
        .Build();
}

TEST(TkvPDFDocumentLoading, StatusTextsFollowTheCatalog) {
    struct Case {
        const char* name;
        std::string entries;
        std::vector<std::string> afterPages;       // after "Traversing Pages..."
        std::vector<std::string> afterAnnotations; // after "Processing Annotations..."
    };
    const Case cases[] = {
        {"none", "", {}, {}},
        {"dests", "/Dests << /intro 6 0 R >>", {"Processing Destinations"}, {}},
        {"form_by_reference", "/AcroForm 7 0 R", {}, {"AcroForms Processed"}},
        {"form_in_the_catalog", "/AcroForm << /Fields [4 0 R] >>", {}, {"AcroForms Processed"}},
        // Destinations in the name tree only are no /Dests of the catalog.
        {"names", "/Names << /Dests 5 0 R >>", {}, {"Processing Name Tree..."}},
        {"all",
         "/Names << /Dests 5 0 R >> /AcroForm 7 0 R /Dests << >>",
         {"Processing Destinations"},
         {"AcroForms Processed", "Processing Name Tree..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TkvPDFDocument document;
        std::vector<std::string> messages;
        document.OnStatusMessage = [&](TkvCustomPDFDocument&, const std::string& text) {
            messages.push_back(text);
        };
        ASSERT_TRUE(document.LoadFromBytes(CatalogFile(c.entries)));
        std::vector<std::string> expected{"Reading Cross-Reference Table", "Traversing Pages..."};
        expected.insert(expected.end(), c.afterPages.begin(), c.afterPages.end());
        expected.push_back("Processing Annotations...");
        expected.insert(expected.end(), c.afterAnnotations.begin(), c.afterAnnotations.end());
        expected.push_back("Reading Outlines...");
        expected.push_back("Document read complete. Pages read = 1");
        EXPECT_EQ(messages, expected);
    }
}

TEST(TkvPDFDocumentLoading, OutlineActionMustBeADictionary) {
    // Item 8 of outline root 7 carries /A `action`; a reference is followed, and whatever is
    // not a dictionary then fails the load.
    struct Case {
        const char* name;
        std::string action;
        std::string error; // "" when the document loads
    };
    const Case cases[] = {
        {"direct_dictionary", "<< /S /URI /URI (https://example.org/) >>", ""},
        {"reference_to_dictionary", "9 0 R", ""},
        {"name", "/GoTo", "Unexpected Error"},
        {"array", "[3 0 R /Fit]", "Unexpected Error"},
        {"null", "null", "Unexpected Error"},
        {"reference_to_array", "6 0 R", "Unexpected Error"},
        {"reference_to_missing_object", "40 0 R", "Unexpected Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file =
            PdfBuilder()
                .Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>")
                .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
                .Object(6, "[3 0 R /Fit]")
                .Object(7, "<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>")
                .Object(8, "<< /Title (Item) /Parent 7 0 R /A " + c.action + " >>")
                .Object(9, "<< /S /GoTo /D [3 0 R /Fit] >>")
                .Trailer("/Root 1 0 R")
                .Build();
        TkvPDFDocument document;
        EXPECT_EQ(ErrorOf([&] { document.LoadFromBytes(file); }), c.error);
        EXPECT_EQ(document.IsLoaded(), c.error.empty());
        if (!c.error.empty()) {
            continue;
        }
        const TkvDocumentState& state = TkvDocumentAccess::State(document);
        ASSERT_EQ(state.Outlines.size(), 1U);
        ASSERT_NE(state.Outlines[0]->Dict, nullptr);
        // The item holds the action itself, not a reference to it.
        EXPECT_NE(As<TkvPDFDictObject>(state.Outlines[0]->Dict->Find("/A")), nullptr);
    }
}

} // namespace
} // namespace pdfalt
