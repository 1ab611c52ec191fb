#include "pdfalt/document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "document_access.h"
#include "pdfalt/errors.h"
#include "tests/error_text.h"
#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"

namespace pdfalt {
namespace {

using testsupport::PdfBuilder;

// Writes `bytes` as a file in a fresh folder and keeps the folder for the test's lifetime.
struct FileFixture {
    explicit FileFixture(const std::string& bytes, const std::string& name = "doc.pdf") {
        path = (dir / name).string();
        EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
    }
    testsupport::TempDir dir;
    std::string path;
};

const TkvPDFDictObject* PageDict(TkvPDFDocument& document, int index) {
    return As<TkvPDFDictObject>(
        TkvDocumentAccess::State(document).Pages.at(static_cast<std::size_t>(index))->Value.get());
}

TkvPDFIndirectObject* Stored(TkvPDFDocument& document, int number) {
    const TkvPDFIndirectReference reference(document.DocumentTag(), number, 0);
    return TkvDocumentAccess::State(document).Store.Find(&reference);
}

// Catalog 1, a two-level page tree (2 -> 3 -> pages 4, 5) with /MediaBox on the root,
// a font 6 shared by both pages, a content stream 7, catalog entries without a record of
// their own (a structure tree 8 whose element points at page 4, page labels 9) and an
// article bead 10.
std::string TwoPageFile() {
    return PdfBuilder()
        .Object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 8 0 R /PageLabels 9 0 R "
                   "/PageMode /UseOutlines /PageLayout /Bogus >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 612 792] >>")
        .Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Rotate 90 >>")
        .Object(4, "<< /Type /Page /Parent 3 0 R /Resources << /Font << /F1 6 0 R >> >> "
                   "/Contents 7 0 R /B [10 0 R] >>")
        .Object(5, "<< /Type /Page /Parent 3 0 R /Resources << /Font << /F1 6 0 R >> >> "
                   "/MediaBox [0 0 100 100] >>")
        .Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Stream(7, "", "BT ET")
        .Object(8, "<< /Type /StructTreeRoot /K << /S /P /Pg 4 0 R /P 8 0 R >> >>")
        .Object(9, "<< /Nums [0 << /S /D >>] >>")
        .Object(10, "<< /Bead true >>")
        .Trailer("/Root 1 0 R")
        .Build();
}

TEST(TkvPDFDocument, LoadsPagesFlatWithInheritedAttributes) {
    FileFixture file(TwoPageFile());
    TkvPDFDocument document;
    ASSERT_TRUE(document.LoadFromFile(file.path));
    EXPECT_TRUE(document.IsLoaded());
    EXPECT_FALSE(document.IsEncrypted());
    EXPECT_EQ(document.PDFVersion, TkvPDFVersion::pvPDF14);
    EXPECT_EQ(document.PageMode, TkvPageMode::pmUseOutlines);
    EXPECT_EQ(document.PageLayout, TkvPageLayout::plNone); // an unknown name
    ASSERT_EQ(document.PageCount(), 2);

    const auto* first = PageDict(document, 0);
    EXPECT_EQ(first->Find("/Parent"), nullptr);
    EXPECT_NE(first->Find("/B"), nullptr);                             // article beads stay
    const auto* box = As<TkvPDFArrayObject>(first->Find("/MediaBox")); // from the grandparent
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(As<TkvPDFIntegerObject>(box->Item(2))->Value, 612);
    EXPECT_EQ(As<TkvPDFIntegerObject>(first->Find("/Rotate"))->Value, 90);
    const auto* second = PageDict(document, 1);
    EXPECT_EQ(
        As<TkvPDFIntegerObject>(As<TkvPDFArrayObject>(second->Find("/MediaBox"))->Item(2))->Value,
        100); // its own box wins

    ASSERT_NE(Stored(document, 6), nullptr);
    EXPECT_EQ(Stored(document, 6)->UseCount, 2); // shared font, stored once
    EXPECT_NE(Stored(document, 7), nullptr);
    EXPECT_EQ(Stored(document, 2), nullptr); // intermediate nodes are not kept
    EXPECT_EQ(Stored(document, 3), nullptr);
    // Catalog entries without a record are kept in their order and walked: the structure
    // element's page counts as a use of the page.
    const TkvPDFDictObject& others = TkvDocumentAccess::State(document).Catalog.Others;
    ASSERT_EQ(others.Count(), 4);
    EXPECT_EQ(others.KeyAt(0)->Name, "/StructTreeRoot");
    EXPECT_EQ(others.KeyAt(1)->Name, "/PageLabels");
    EXPECT_EQ(others.KeyAt(2)->Name, "/PageMode");
    EXPECT_EQ(others.KeyAt(3)->Name, "/PageLayout");
    ASSERT_NE(Stored(document, 8), nullptr);
    ASSERT_NE(Stored(document, 9), nullptr);
    ASSERT_NE(Stored(document, 10), nullptr);
    EXPECT_EQ(Stored(document, 8)->UseCount, 2); // the catalog and the element's /P
    EXPECT_EQ(TkvDocumentAccess::State(document).Pages[0]->UseCount, 2);
    EXPECT_EQ(TkvDocumentAccess::State(document).Store.HighestNumber, 11);
}

TEST(TkvPDFDocument, PathsAndMissingFiles) {
    FileFixture file(TwoPageFile(), "report.pdf");
    TkvPDFDocument document;
    const std::string withoutExtension = (file.dir / "report").string();
    ASSERT_TRUE(document.LoadFromFile(withoutExtension));
    EXPECT_EQ(document.WorkFileName, withoutExtension + ".pdf");
    EXPECT_EQ(document.Filename, withoutExtension + ".pdf");
    const std::uint32_t firstTag = document.DocumentTag();

    const std::string missing = (file.dir / "missing").string();
    EXPECT_EQ(ErrorOf([&] { document.LoadFromFile(missing); }), missing + ".pdf File Not Found");
    EXPECT_FALSE(document.IsLoaded()); // the earlier document was unloaded first
    EXPECT_NE(document.DocumentTag(), firstTag);
    EXPECT_EQ(document.Filename, withoutExtension + ".pdf"); // the first path stays
}

TEST(TkvPDFDocument, FailedLoadLeavesNothingBehind) {
    TkvPDFDocument document;
    const std::string broken = PdfBuilder()
                                   .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                   .Object(2, "<< /Type /Pages /Kids [3 0 R] >>")
                                   .Object(3, "<< /Type /Font >>")
                                   .Object(4, "<< /Stale true >>")
                                   .Trailer("/Root 1 0 R /Info 4 0 R")
                                   .Build();
    EXPECT_EQ(ErrorOf([&] { document.LoadFromBytes(broken); }), "Unexpected Error");
    EXPECT_FALSE(document.IsLoaded());
    ASSERT_TRUE(document.LoadFromBytes(TwoPageFile()));
    EXPECT_EQ(TkvDocumentAccess::State(document).Info.Dict().Find("/Stale"), nullptr);
    EXPECT_EQ(document.PageCount(), 2);
}

TEST(TkvPDFDocument, EventsInOrder) {
    FileFixture file(TwoPageFile());
    TkvPDFDocument document;
    std::vector<int> progress;
    std::vector<std::string> messages;
    int begin = 0;
    int end = 0;
    document.OnIOProgress = [&](TkvCustomPDFDocument&, int value) { progress.push_back(value); };
    document.OnStatusMessage = [&](TkvCustomPDFDocument&, const std::string& text) {
        messages.push_back(text);
    };
    document.OnBeginRead = [&](TkvCustomPDFDocument&) { ++begin; };
    document.OnEndRead = [&](TkvCustomPDFDocument&) { ++end; };
    ASSERT_TRUE(document.LoadFromFile(file.path));
    EXPECT_EQ(progress, (std::vector<int>{10, 75, 30, 90, 60, 100}));
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Reading Cross-Reference Table", "Traversing Pages...",
                                        "Processing Annotations...", "Reading Outlines...",
                                        "Document read complete. Pages read = 2"}));
    EXPECT_EQ(begin, 1);
    EXPECT_EQ(end, 1);
}

TEST(TkvPDFDocument, PageTreeFaults) {
    const auto file = [](const std::vector<std::string>& objects) {
        PdfBuilder builder;
        builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        int number = 2;
        for (const auto& body : objects) {
            builder.Object(number++, body);
        }
        return builder.Trailer("/Root 1 0 R").Build();
    };
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        int pageCount;
        const char* error;
    };
    const Case cases[] = {
        {"loop_is_cut", {"<< /Type /Pages /Kids [3 0 R 2 0 R] >>", "<< /Type /Page >>"}, 1, ""},
        {"missing_type",
         {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Contents 4 0 R >>"},
         0,
         "Unexpected Error"},
        {"other_type",
         {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Font >>"},
         0,
         "Unexpected Error"},
        {"non_reference_kids_skipped",
         {"<< /Type /Pages /Kids [1 (x) 3 0 R] >>", "<< /Type /Page >>"},
         1,
         ""},
        // A tree that promises a page but only loops back would be saved without any page.
        {"promised_page_unreachable",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page >>"},
         0,
         "Page tree holds no page"},
        // Without /Count the kids still promise pages.
        {"unreachable_without_count",
         {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Pages /Kids [3 0 R] >>",
          "<< /Type /Page >>"},
         0,
         "Page tree holds no page"},
        {"kids_that_are_no_references",
         {"<< /Type /Pages /Kids [1 (x)] >>"},
         0,
         "Page tree holds no page"},
        {"empty_tree_claiming_nothing", {"<< /Type /Pages /Kids [] /Count 0 >>"}, 0, ""},
        {"empty_tree_without_count", {"<< /Type /Pages /Kids [] >>"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture fixture(file(c.objects));
        TkvPDFDocument document;
        EXPECT_EQ(ErrorOf([&] { document.LoadFromFile(fixture.path); }), c.error);
        if (*c.error == '\0') {
            EXPECT_EQ(document.PageCount(), c.pageCount);
        }
    }
}

TEST(TkvPDFDocument, LongReferenceChainsDoNotExhaustTheStack) {
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] >>")
        .Object(3, "<< /Type /Page /Next 4 0 R >>");
    const int last = 20000;
    for (int n = 4; n <= last; ++n) {
        builder.Object(n, "<< /Next " + std::to_string(n + 1) + " 0 R >>");
    }
    FileFixture file(builder.Trailer("/Root 1 0 R").Build());
    TkvPDFDocument document;
    ASSERT_TRUE(document.LoadFromFile(file.path));
    EXPECT_NE(Stored(document, last), nullptr);
    EXPECT_EQ(TkvDocumentAccess::State(document).Store.Count(),
              last - 2); // page 3 and objects 4..last
}

// A structure tree is walked like any other kept entry: every element is read once, a
// parent link back up (/P) only counts a use, and a long chain of /K references does not
// recurse.
TEST(TkvPDFDocument, LargeStructureTreesWithCyclesLoad) {
    constexpr int kElements = 20000;
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R >>")
        .Object(4, "<< /Type /StructTreeRoot /K 5 0 R >>");
    for (int i = 0; i < kElements; ++i) {
        const int number = 5 + i;
        const std::string kid = i + 1 < kElements ? std::to_string(number + 1) + " 0 R" : "4 0 R";
        builder.Object(number, "<< /S /P /P " + std::to_string(number - 1) + " 0 R /K [" + kid +
                                   " 0] /Pg 3 0 R >>");
    }
    FileFixture file(builder.Trailer("/Root 1 0 R").Build());
    TkvPDFDocument document;
    ASSERT_TRUE(document.LoadFromFile(file.path));
    EXPECT_EQ(TkvDocumentAccess::State(document).Store.Count(),
              kElements + 2);                    // the page, the root, elements
    EXPECT_EQ(Stored(document, 4)->UseCount, 3); // catalog, first /P, last /K
    EXPECT_EQ(TkvDocumentAccess::State(document).Pages[0]->UseCount, kElements + 1);
}

// A wide structure tree, cyclic through /K (every element's kids lead back to the root) and
// through /P: each element is read once, every other reference to it only counts a use, and
// the load ends. (The load time per element up to a million elements is measured by
// bench/pdfalt_structure_tree_bench.cpp; a million here would cost minutes under the
// sanitizers.)
TEST(TkvPDFDocument, LargeCyclicStructureTreesLoadEachElementOnce) {
    constexpr int kElements = 100000;
    TkvPDFDocument document;
    ASSERT_TRUE(document.LoadFromBytes(testsupport::StructureTreeDocument(kElements)));
    const TkvDocumentState& state = TkvDocumentAccess::State(document);
    EXPECT_EQ(state.Store.Count(), kElements + 2); // the page, the root, the elements
    // The catalog, the root's 8 kids by /P and every element's /K.
    EXPECT_EQ(Stored(document, 4)->UseCount, 1 + 8 + kElements);
    EXPECT_EQ(Stored(document, 4 + kElements)->UseCount, 1); // a leaf, named by its parent
    EXPECT_EQ(state.Pages[0]->UseCount, kElements + 1);
}

TEST(TkvPDFDocument, FormsOutlinesAndNamedDestinations) {
    const std::string pdf =
        PdfBuilder()
            .Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> "
                       "/Outlines 6 0 R /Dests << /Chapter [3 0 R /Fit] >> "
                       "/OpenAction << /S /GoTo /D /Chapter >> >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] >>")
            .Object(3, "<< /Type /Page /Annots [4 0 R 11 0 R] >>")
            .Object(4, "<< /Type /Annot /Subtype /Link /Dest /Chapter >>")
            .Object(5, "<< /FT /Tx /T (name) >>")
            .Object(6, "<< /Type /Outlines /First 7 0 R /Last 8 0 R /Count 2 >>")
            .Object(7, "<< /Title (One) /Parent 6 0 R /Next 8 0 R /Dest /Chapter /First 9 0 R "
                       "/Last 9 0 R /Count -1 >>")
            .Object(8, "<< /Title 10 0 R /Parent 6 0 R /Prev 7 0 R /A << /S /GoTo /D (x) >> >>")
            .Object(9, "<< /Parent 7 0 R /Next 7 0 R >>") // leads back to item 7
            .Object(10, "(Two)")
            .Object(11, "<< /Type /Annot /Subtype /Link /A << /S /GoToR /F (other.pdf) "
                        "/D /Chapter >> /BS << /D [3 2] >> >>")
            .Trailer("/Root 1 0 R")
            .Build();
    FileFixture file(pdf);
    TkvPDFDocument document;
    ASSERT_TRUE(document.LoadFromFile(file.path));
    TkvDocumentState& state = TkvDocumentAccess::State(document);

    // The direct form moved into the store under a new number.
    const auto* form = As<TkvPDFIndirectReference>(state.Catalog.AcroForm.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ObjectNumber, 13); // one above the highest number in the file
    ASSERT_NE(Stored(document, 13), nullptr);
    EXPECT_EQ(Stored(document, 13)->UseCount, 1);
    EXPECT_NE(Stored(document, 5), nullptr); // the field was walked

    // The annotation's named destination became the explicit array.
    const auto* annotation = As<TkvPDFDictObject>(Stored(document, 4)->Value.get());
    const auto* dest = As<TkvPDFArrayObject>(annotation->Find("/Dest"));
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(As<TkvPDFIndirectReference>(dest->Item(0))->ObjectNumber, 3);
    // A destination in another file and a dash array are no named destinations of this one.
    const auto* remote = As<TkvPDFDictObject>(Stored(document, 11)->Value.get());
    EXPECT_NE(As<TkvPDFNameObject>(As<TkvPDFDictObject>(remote->Find("/A"))->Find("/D")), nullptr);
    EXPECT_NE(As<TkvPDFArrayObject>(As<TkvPDFDictObject>(remote->Find("/BS"))->Find("/D")),
              nullptr);
    const auto* action = As<TkvPDFDictObject>(state.Catalog.OpenAction.get());
    ASSERT_NE(action, nullptr);
    EXPECT_NE(As<TkvPDFArrayObject>(action->Find("/D")), nullptr);

    ASSERT_EQ(state.Outlines.size(), 2u);
    const TkvPDFOutline& one = *state.Outlines[0];
    EXPECT_TRUE(one.IsClosed);
    EXPECT_EQ(one.ObjectNumber, 7);
    EXPECT_EQ(one.Next, state.Outlines[1].get());
    ASSERT_NE(one.Dict, nullptr);
    EXPECT_EQ(one.Dict->Find("/Parent"), nullptr);
    EXPECT_EQ(one.Dict->Find("/First"), nullptr);
    EXPECT_NE(As<TkvPDFArrayObject>(one.Dict->Find("/Dest")), nullptr);
    ASSERT_EQ(one.Children.size(), 1u);
    EXPECT_EQ(one.Children[0]->Dict, nullptr); // nothing but structure
    EXPECT_EQ(one.Children[0]->Parent, &one);
    const TkvPDFOutline& two = *state.Outlines[1];
    EXPECT_EQ(two.Prev, &one);
    EXPECT_EQ(As<TkvPDFStringObject>(two.Dict->Find("/Title"))->Text, "(Two)");
    EXPECT_NE(two.Dict->Find("/A"), nullptr);
}

TEST(TkvPDFDocument, InvalidReferencesWarn) {
    FileFixture file(PdfBuilder()
                         .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                         .Object(2, "<< /Type /Pages /Kids [3 0 R] >>")
                         .Object(3, "<< /Type /Page /X 0 0 R /Y 99 0 R >>")
                         .Trailer("/Root 1 0 R")
                         .Build());
    TkvPDFDocument document;
    std::vector<std::string> warnings;
    document.OnWarning = [&](TkvCustomPDFDocument&, const std::string& text) {
        warnings.push_back(text);
    };
    ASSERT_TRUE(document.LoadFromFile(file.path));
    EXPECT_EQ(warnings, std::vector<std::string>{"Invalid Object number in PDF (0)"});
    EXPECT_EQ(Stored(document, 99), nullptr); // not in the file: stays unresolved
}

// Encrypts a file with qpdf (RC4, so that this library can read it).
std::string Encrypted(const testsupport::TempDir& dir, const std::string& plain,
                      const std::string& user, const std::string& owner, int bits) {
    const auto in = dir / "plain.pdf";
    const auto out = dir / "encrypted.pdf";
    testsupport::WriteFileBytes(in, plain);
    const std::string command = "qpdf --allow-weak-crypto --compress-streams=n --encrypt '" + user +
                                "' '" + owner + "' " + std::to_string(bits) +
                                (bits == 128 ? " --use-aes=n" : "") + " -- '" + in.string() +
                                "' '" + out.string() + "'";
    EXPECT_EQ(testsupport::RunCommand(command), 0) << command;
    return out.string();
}

TEST(TkvPDFDocument, EncryptedFiles) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf not found";
    }
    testsupport::TempDir dir;
    const std::string plain = PdfBuilder()
                                  .Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                  .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                                  .Object(3, "<< /Type /Page /Contents 4 0 R /T (Secret) >>")
                                  .Stream(4, "", "BT (Hello) Tj ET")
                                  .Object(5, "<< /Title (Info title) >>")
                                  .Trailer("/Root 1 0 R /Info 5 0 R")
                                  .Build();
    // An empty user password opens without OnPassword.
    {
        const std::string path = Encrypted(dir, plain, "", "master", 128);
        TkvPDFDocument document;
        ASSERT_TRUE(document.LoadFromFile(path));
        EXPECT_TRUE(document.IsEncrypted());
        EXPECT_FALSE(document.IsOwner());
        EXPECT_TRUE(document.Encryption().Enabled());
        EXPECT_EQ(As<TkvPDFStringObject>(PageDict(document, 0)->Find("/T"))->Content(), "Secret");
        const auto* contents =
            TkvDocumentAccess::State(document).Store.Find(PageDict(document, 0)->Find("/Contents"));
        ASSERT_NE(contents, nullptr); // qpdf renumbers: follow the page's reference
        EXPECT_EQ(As<TkvPDFStreamObject>(contents->Value.get())->Data, "BT (Hello) Tj ET");
        EXPECT_EQ(
            As<TkvPDFStringObject>(TkvDocumentAccess::State(document).Info.Dict().Find("/Title"))
                ->Content(),
            "Info title");
    }
    // A user password: refused without OnPassword, accepted when the event gives it.
    {
        const std::string path = Encrypted(dir, plain, "view", "master", 40);
        TkvPDFDocument document;
        EXPECT_FALSE(document.LoadFromFile(path));
        EXPECT_FALSE(document.IsLoaded());
        std::vector<int> tries;
        document.OnPassword = [&](TkvCustomPDFDocument&, std::string& password, bool& go,
                                  int attempt) {
            tries.push_back(attempt);
            password = attempt == 0 ? "wrong" : "master";
            go = attempt < 3;
        };
        ASSERT_TRUE(document.LoadFromFile(path));
        EXPECT_EQ(tries, (std::vector<int>{0, 1}));
        EXPECT_TRUE(document.IsOwner());
        EXPECT_EQ(document.PageCount(), 1);

        document.OnPassword = [](TkvCustomPDFDocument&, std::string&, bool& go, int) {
            go = false;
        };
        EXPECT_FALSE(document.LoadFromFile(path));
        EXPECT_FALSE(document.IsLoaded());
    }
    // Object streams of an encrypted file wait for the key.
    {
        const auto in = dir / "objstm-in.pdf";
        const auto out = dir / "objstm.pdf";
        testsupport::WriteFileBytes(in, plain);
        ASSERT_EQ(testsupport::RunCommand("qpdf --allow-weak-crypto --object-streams=generate "
                                          "--encrypt '' o 128 --use-aes=n -- '" +
                                          in.string() + "' '" + out.string() + "'"),
                  0);
        TkvPDFDocument document;
        ASSERT_TRUE(document.LoadFromFile(out.string()));
        EXPECT_EQ(document.PageCount(), 1);
        EXPECT_EQ(As<TkvPDFStringObject>(PageDict(document, 0)->Find("/T"))->Content(), "Secret");
    }
}

TEST(TkvPDFDocument, RealFilesLoadWithTheirPageCounts) {
    const auto files = testsupport::CorpusFiles("real");
    if (files.empty()) {
        GTEST_SKIP() << "corpus folder ../shared/corpus not found";
    }
    const std::map<std::string, int> pages = {{"R-intro", 113},
                                              {"gnuplot", 311},
                                              {"libtasn1", 36},
                                              {"octave", 1158},
                                              {"shared-mime-info-spec", 17},
                                              {"bash-gs", 87},
                                              {"cairo-mixed", 12},
                                              {"scan-jpeg", 6},
                                              {"quartz-image", 1}};
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        TkvPDFDocument document;
        EXPECT_EQ(ErrorOf([&] { EXPECT_TRUE(document.LoadFromFile(path.string())); }), "");
        const auto expected = pages.find(path.stem().string());
        if (expected != pages.end()) {
            EXPECT_EQ(document.PageCount(), expected->second);
        }
    }
}

TEST(TkvPDFDocument, PeerFilesLoadOrFailWithATypedError) {
    // Damaged, looping and deeply nested files must end in a load or a library error, never a
    // crash, a hang or another kind of exception. These must load.
    const std::map<std::string, int> pages = {{"11-pages", 11},
                                              {"object-stream", 0},
                                              {"hybrid-xref", 0},
                                              {"minimal", 1},
                                              {"incremental-3", 0}};
    // These must be refused with this error. The deep tree ends in a loop and never reaches
    // its one page.
    const std::map<std::string, std::string> refused = {{"deep-pages", "Page tree holds no page"}};
    const auto files = testsupport::CorpusFiles("peer");
    if (files.empty()) {
        GTEST_SKIP() << "corpus folder ../shared/corpus not found";
    }
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        TkvPDFDocument document;
        std::string error;
        try {
            document.LoadFromFile(path.string());
        } catch (const EkvPDFError& caught) {
            error = caught.what();
        }
        const auto expected = pages.find(path.stem().string());
        if (expected != pages.end()) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(document.IsLoaded());
            if (expected->second > 0) {
                EXPECT_EQ(document.PageCount(), expected->second);
            }
        }
        if (const auto reason = refused.find(path.stem().string()); reason != refused.end()) {
            EXPECT_EQ(error, reason->second);
        }
    }
}

} // namespace
} // namespace pdfalt
