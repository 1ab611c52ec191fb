/*
 * Tests for the source page (TForm2), driven through a Harness. Its Settings seed the page,
 * Prompter records notices, Host records which page was opened next, and Dialogs answers file
 * dialogs from a queue while recording each request. Each test fills Settings before it constructs
 * the page, shows the page, and clicks controls by object name. It then checks widget state
 * against what the harness recorded. The folder test also replaces Context.Yield so it can sample
 * the page while a scan runs.
 */
#include "scan_list.h"
#include "source_page.h"
#include "testsupport/corpus.h"
#include "wizard_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

using namespace wizardtest;

TEST(SourcePage, SetUpSelectsTheModeAndEnablesOnlyItsBox) {
    Harness harness;
    // Folder mode should select RadioButton2. Both boxes are still filled from Settings, but only
    // the folder box may be enabled.
    harness.Settings.SourceMode = app::SourceMode::Folder;
    harness.Settings.SourceFile = "/data/a.pdf";
    harness.Settings.SourceFolder = "/data/pdfs";
    app::TForm2 page(harness.Context);
    page.show();
    EXPECT_TRUE(Find<QRadioButton>(page, "RadioButton2")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(page, "Edit1")->text(), QStringLiteral("/data/a.pdf"));
    EXPECT_EQ(Find<QLineEdit>(page, "Edit2")->text(), QStringLiteral("/data/pdfs"));
    EXPECT_FALSE(Find<QLineEdit>(page, "Edit1")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(page, "Edit2")->isEnabled());
    // Label3 holds the scan result, and it stays hidden until a folder has been scanned.
    EXPECT_FALSE(Find<QLabel>(page, "Label3")->isVisible());

    // Switching to single-file mode moves the enabled state over: the file box and its browse
    // button turn on, and the folder pair turns off.
    Click(page, "RadioButton1");
    EXPECT_TRUE(Find<QLineEdit>(page, "Edit1")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>(page, "Edit1Browse")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(page, "Edit2")->isEnabled());
    EXPECT_FALSE(Find<QToolButton>(page, "Edit2Browse")->isEnabled());
}

TEST(SourcePage, NextWithAnEmptyBoxShowsItsMessageAndStays) {
    struct EmptyCase {
        const char* name;
        app::SourceMode mode;
        const char* file;
        const char* folder;
        const char* message; // nullptr: the page goes on to the security page
    };
    // Only the box of the current mode is checked. In folder_missing, for example, the file box is
    // empty, yet Next still goes on.
    const EmptyCase cases[] = {
        {"single_empty", app::SourceMode::File, "", "/some/folder", "No PDF file is specified!"},
        {"folder_empty", app::SourceMode::Folder, "/some/file.pdf", "",
         "No PDF folder or directory is specified!"},
        // Neither the file nor the folder is tested for existence here.
        {"single_missing_file", app::SourceMode::File, "/no/such/file.pdf", "", nullptr},
        {"folder_missing", app::SourceMode::Folder, "", "/no/such/folder/", nullptr},
    };
    // Each case gets a fresh Harness and page, so no notices or opened pages carry over from one
    // case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        harness.Settings.SourceMode = c.mode;
        harness.Settings.SourceFile = c.file;
        harness.Settings.SourceFolder = c.folder;
        app::TForm2 page(harness.Context);
        page.show();
        Click(page, "Button2");
        if (c.message != nullptr) {
            // A blocked Next shows exactly one notice, opens no page and leaves this page showing.
            EXPECT_EQ(harness.Prompter.Notices(),
                      std::vector<QString>{QString::fromLatin1(c.message)});
            EXPECT_TRUE(harness.Host.Opened.empty());
            EXPECT_TRUE(page.isVisible());
        } else {
            EXPECT_TRUE(harness.Prompter.Notices().empty());
            // A passing Next opens TForm4 and hides this page.
            EXPECT_EQ(harness.Host.Opened, std::vector<QString>{QStringLiteral("TForm4")});
            EXPECT_FALSE(page.isVisible());
            // A trailing slash is stripped from the folder, so "/no/such/folder/" is saved as
            // "/no/such/folder". The file case started with an empty folder, and it stays empty.
            EXPECT_EQ(harness.Settings.SourceFolder, c.mode == app::SourceMode::Folder
                                                         ? std::string("/no/such/folder")
                                                         : std::string());
        }
    }
}

TEST(SourcePage, OpenFileDialogFillsTheFileBox) {
    Harness harness;
    harness.Settings.SourceFile = "/data/old/a.pdf";
    app::TForm2 page(harness.Context);
    page.show();
    // Answers are used in order. This queue holds one answer, so the second click finds none and
    // acts as a cancelled dialog.
    harness.Dialogs.Answers = {QStringLiteral("/data/new/b.pdf")};
    Click(page, "Edit1Browse");
    ASSERT_EQ(harness.Dialogs.Requests.size(), 1u);
    const app::FileDialogRequest& request = harness.Dialogs.Requests[0];
    EXPECT_EQ(request.DialogKind, app::FileDialogRequest::Kind::OpenFile);
    EXPECT_EQ(request.Title, QStringLiteral("Open PDF File"));
    EXPECT_EQ(request.Filter, QStringLiteral("Adobe PDF Files (*.PDF)"));
    // The dialog opens in the folder of the current file: "/data/old/a.pdf" gives "/data/old".
    EXPECT_EQ(request.Directory, QStringLiteral("/data/old"));
    EXPECT_EQ(Find<QLineEdit>(page, "Edit1")->text(), QStringLiteral("/data/new/b.pdf"));

    Click(page, "Edit1Browse"); // Cancel keeps the box
    EXPECT_EQ(Find<QLineEdit>(page, "Edit1")->text(), QStringLiteral("/data/new/b.pdf"));
}

// A folder with subfolders A and B and files of its own: the scan reports each folder after
// its subfolders, and the page counts what it found.
TEST(SourcePage, FolderDialogThenScanShowsSearchingAndTheCount) {
    // Three of the four files end in .pdf in some letter case and notes.txt does not, so the scan
    // must find 3.
    testsupport::TempDir temp;
    const auto root = temp.Path() / "pdfs";
    std::filesystem::create_directories(root / "A");
    std::filesystem::create_directories(root / "B");
    testsupport::WriteFileBytes(root / "A" / "a.pdf", "x");
    testsupport::WriteFileBytes(root / "B" / "b.PDF", "x");
    testsupport::WriteFileBytes(root / "own.Pdf", "x");
    testsupport::WriteFileBytes(root / "notes.txt", "x");
    const QString rootText = QString::fromStdString(root.string());

    Harness harness;
    harness.Settings.SourceMode = app::SourceMode::Folder;
    app::TForm2 page(harness.Context);
    page.show();
    auto* label3 = Find<QLabel>(page, "Label3");
    std::vector<QString> shown;
    bool buttonsDisabled = true;
    // Yield runs during the scan. It logs each change of Label3's text in order, and it keeps
    // buttonsDisabled true only while both navigation buttons stay disabled at every call.
    harness.Context.Yield = [&] {
        if (shown.empty() || shown.back() != label3->text()) {
            shown.push_back(label3->text());
        }
        buttonsDisabled = buttonsDisabled && !Find<QPushButton>(page, "Button1")->isEnabled() &&
                          !Find<QPushButton>(page, "Button2")->isEnabled();
    };
    harness.Dialogs.Answers = {rootText};
    Click(page, "Edit2Browse");

    ASSERT_EQ(harness.Dialogs.Requests.size(), 1u);
    EXPECT_EQ(harness.Dialogs.Requests[0].Title, QStringLiteral("Select Directory"));
    EXPECT_EQ(harness.Dialogs.Requests[0].DialogKind, app::FileDialogRequest::Kind::Folder);
    EXPECT_TRUE(harness.Dialogs.Requests[0].Options.testFlag(QFileDialog::ReadOnly));
    EXPECT_EQ(Find<QLineEdit>(page, "Edit2")->text(), rootText);
    // The wait message comes first. After it, each folder is shown with a trailing slash, the
    // subfolders A and B before the root.
    EXPECT_EQ(shown, (std::vector<QString>{
                         QStringLiteral("Searching PDF files, please wait..."),
                         QStringLiteral("Searching ... ") + rootText + QStringLiteral("/A/"),
                         QStringLiteral("Searching ... ") + rootText + QStringLiteral("/B/"),
                         QStringLiteral("Searching ... ") + rootText + QStringLiteral("/"),
                     }));
    EXPECT_TRUE(buttonsDisabled);
    EXPECT_EQ(label3->text(), QStringLiteral("3 PDF files found."));
    EXPECT_TRUE(label3->isVisible());
    EXPECT_TRUE(Find<QPushButton>(page, "Button1")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(page, "Button2")->isEnabled());
    // The list stays hidden. Its rows follow the scan order (A, then B, then the root's own file),
    // so row 1 is b.PDF and its column 1 reads "PDF".
    auto* list = Find<app::ScanList>(page, "lstScan");
    ASSERT_EQ(list->Count(), 3);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(list->PathAt(0), (root / "A" / "a.pdf").string());
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("PDF"));
    EXPECT_EQ(list->PathAt(2), (root / "own.Pdf").string());

    // Cancel in the dialog still scans the folder the box names; now it is empty.
    std::filesystem::remove_all(root / "A");
    std::filesystem::remove_all(root / "B");
    std::filesystem::remove(root / "own.Pdf");
    // The answer queue is now empty, so the dialog counts as cancelled and the scan runs again on
    // Edit2's text.
    Click(page, "Edit2Browse");
    EXPECT_EQ(label3->text(), QStringLiteral("No PDF file was found!"));
    EXPECT_EQ(list->Count(), 0);

    // The user can go on after an empty scan.
    Click(page, "Button2");
    EXPECT_EQ(harness.Host.Opened, std::vector<QString>{QStringLiteral("TForm4")});
    // The folder box's text is what Next saves as SourceFolder.
    EXPECT_EQ(harness.Settings.SourceFolder, root.string());
}

} // namespace
