/*
 * Tests the output page (TForm6) and the folder dialog wrapper through a Harness. The Harness's
 * fake dialogs replay queued answers and record each request, so a test can check both what the
 * page asked for and what it stored. A table pins the name helper ProposedOutputName, and the page
 * tests show its result feeding the save dialog's file name. Button4 opens the browse dialog.
 * Button2 checks the box text, writes Settings and asks the host to open TForm7, so tests that
 * read stored values click Button2 first.
 */
#include "folder_dialog.h"
#include "output_page.h"
#include "testsupport/corpus.h"
#include "wizard_test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

using namespace wizardtest;

TEST(OutputPage, ProposedFileNames) {
    struct NameCase {
        const char* name;
        const char* output;
        const char* source;
        const char* proposed;
    };
    // Each row gives the output box text, the source path and the expected proposal for extension
    // "PDF". A box naming a file that ends in ".PDF" keeps that name, but "/out/result.pdf" does
    // not, so the match is case-sensitive. A folder-like box yields the bare source name "report",
    // and an empty box or one ending in a separator yields "report.PDF". A leading dot alone, as
    // in ".PDF", does not count as an extension.
    const NameCase cases[] = {
        {"folder_box_takes_source_name", "/home/u/Documents", "/in/report.pdf", "report"},
        {"pdf_name_kept", "/out/result.PDF", "/in/report.pdf", "result.PDF"},
        {"pdf_extension_case_counts", "/out/result.pdf", "/in/report.pdf", "report"},
        {"pdf_inside_path_changes_extension", "/out/x.PDF/name.txt", "/in/report.pdf", "name.PDF"},
        {"trailing_separator", "/out/", "/in/report.pdf", "report.PDF"},
        {"empty_box", "", "/in/report.pdf", "report.PDF"},
        {"short_source_name", "/out", "/in/a", ""},
        {"first_character_does_not_count", ".PDF", "/in/report.pdf", "report"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The extension is passed without its dot, and SCOPED_TRACE names the failing row.
        EXPECT_EQ(app::ProposedOutputName(QString::fromLatin1(c.output),
                                          QString::fromLatin1(c.source), QStringLiteral("PDF")),
                  QString::fromLatin1(c.proposed));
    }
}

TEST(OutputPage, SetUpFollowsTheSourceMode) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder);
        Harness harness;
        harness.Settings.SourceMode = folder ? app::SourceMode::Folder : app::SourceMode::File;
        harness.Settings.OutputLocation = "/out/place";
        harness.Settings.SuppressPopups = true;
        // Ask is expected to show as the checked RadioButton3, and SuppressPopups as the checked
        // CheckBox1.
        harness.Settings.ExistingPolicy = app::ExistingPolicy::Ask;
        app::TForm6 page(harness.Context);
        page.show();
        EXPECT_EQ(Find<QLabel>(page, "Label4")->text(),
                  folder ? QStringLiteral("Output Location:") : QStringLiteral("Output File:"));
        EXPECT_EQ(Find<QLineEdit>(page, "Edit2")->text(), QStringLiteral("/out/place"));
        EXPECT_TRUE(Find<QCheckBox>(page, "CheckBox1")->isChecked());
        for (const char* radio : {"RadioButton1", "RadioButton2", "RadioButton3"}) {
            // The three existing-file choices are expected to be visible in folder mode only.
            EXPECT_EQ(Find<QRadioButton>(page, radio)->isVisible(), folder) << radio;
        }
        EXPECT_TRUE(Find<QRadioButton>(page, "RadioButton3")->isChecked());
    }
}

TEST(OutputPage, SaveDialogProposesANameAndAnExistingFileHidesTheAskChoice) {
    testsupport::TempDir temp;
    // The ".PDF" file is written beforehand so the second browse can pick a file that already
    // exists.
    const auto existing = temp / "exists.PDF";
    testsupport::WriteFileBytes(existing, "x");
    Harness harness;
    harness.Settings.SourceFile = "/in/report.pdf";
    harness.Settings.OutputLocation = temp.Path().string();
    app::TForm6 page(harness.Context);
    page.show();

    // Each dialog run takes one queued answer and appends its request to Requests, which is how
    // the asserts below see what the page asked for.
    harness.Dialogs.Answers = {QString::fromStdString((temp / "new.PDF").string())};
    Click(page, "Button4");
    ASSERT_EQ(harness.Dialogs.Requests.size(), 1u);
    const app::FileDialogRequest first = harness.Dialogs.Requests[0];
    EXPECT_EQ(first.DialogKind, app::FileDialogRequest::Kind::SaveFile);
    // The box holds a folder here, so the proposal is the source's bare name, as in the
    // folder_box_takes_source_name row.
    EXPECT_EQ(first.FileName, QStringLiteral("report"));
    EXPECT_EQ(first.DefaultSuffix, QStringLiteral("PDF"));
    EXPECT_EQ(first.Filter, QStringLiteral("Adobe PDF Files (*.PDF)"));
    EXPECT_EQ(first.Directory, QString::fromStdString(temp.Path().string()));
    EXPECT_EQ(page.SaveDialog1.InitialDir, QString::fromStdString(temp.Path().string()));
    // A file that does not exist yet changes nothing about the choices.
    EXPECT_FALSE(Find<QRadioButton>(page, "RadioButton1")->isVisible());

    harness.Dialogs.Answers = {QString::fromStdString(existing.string())};
    Click(page, "Button4");
    ASSERT_EQ(harness.Dialogs.Requests.size(), 2u);
    // The box now holds the first answer, a name ending in ".PDF", so the proposal keeps that name
    // whole, as in the pdf_name_kept row.
    EXPECT_EQ(harness.Dialogs.Requests[1].FileName, QStringLiteral("new.PDF"));
    // The initial folder stays the one set on the first run.
    EXPECT_EQ(page.SaveDialog1.InitialDir, QString::fromStdString(temp.Path().string()));
    EXPECT_EQ(Find<QLineEdit>(page, "Edit2")->text(), QString::fromStdString(existing.string()));
    // Picking a file that exists shows RadioButton1 and RadioButton2 and hides RadioButton3.
    EXPECT_TRUE(Find<QRadioButton>(page, "RadioButton1")->isVisible());
    EXPECT_TRUE(Find<QRadioButton>(page, "RadioButton2")->isVisible());
    EXPECT_FALSE(Find<QRadioButton>(page, "RadioButton3")->isVisible());

    // Skip chosen for the existing file; stored although the page is in single-file mode.
    Click(page, "RadioButton1");
    // Button2 stores the chosen policy and the box text, then asks the host to open TForm7.
    Click(page, "Button2");
    EXPECT_EQ(harness.Settings.ExistingPolicy, app::ExistingPolicy::Skip);
    EXPECT_EQ(harness.Settings.OutputLocation, existing.string());
    EXPECT_EQ(harness.Host.Opened, std::vector<QString>{QStringLiteral("TForm7")});
}

TEST(OutputPage, SingleFileNextNeedsAnExtension) {
    struct NextCase {
        const char* name;
        const char* text;
        bool browseFirst; // after a Browse the default extension is "PDF"
        bool passes;
    };
    // Before any browse, a dot anywhere after the first character is enough, so a dotted folder
    // name passes. After a browse, the text must end in the default extension, compared without
    // case.
    const NextCase cases[] = {
        {"documents_folder", "/home/u/Documents", false, false},
        {"any_dot_before_browse", "/home/u.v/Documents", false, true},
        {"pdf_name", "/home/u/out.pdf", false, true},
        {"empty", "", false, false},
        {"dot_first_only", ".x", false, false},
        {"txt_after_browse", "/home/u/out.txt", true, false},
        {"pdf_after_browse_any_case", "/home/u/out.Pdf", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        app::TForm6 page(harness.Context);
        page.show();
        if (c.browseFirst) {
            Click(page, "Button4"); // cancelled
        }
        auto* edit = Find<QLineEdit>(page, "Edit2");
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.text));
        Click(page, "Button2");
        if (c.passes) {
            // A passing row stores the typed text as it is, opens exactly one next page and shows
            // no notice.
            EXPECT_TRUE(harness.Prompter.Notices().empty());
            EXPECT_EQ(harness.Host.Opened.size(), 1u);
            EXPECT_EQ(harness.Settings.OutputLocation, c.text);
        } else {
            // A failing row shows exactly one notice, opens nothing and leaves the page visible.
            EXPECT_EQ(harness.Prompter.Notices(),
                      std::vector<QString>{QStringLiteral("No output file is specified")});
            EXPECT_TRUE(harness.Host.Opened.empty());
            EXPECT_TRUE(page.isVisible());
        }
    }
}

TEST(OutputPage, FolderNextCreatesOneLevelAndStoresWithoutTrailingSeparator) {
    testsupport::TempDir temp;
    Harness harness;
    harness.Settings.SourceMode = app::SourceMode::Folder;
    // Two levels below the temp folder are missing here, and the page creates at most one.
    harness.Settings.OutputLocation = (temp / "a" / "b").string();
    app::TForm6 page(harness.Context);
    page.show();
    Click(page, "Button2"); // two missing levels: the page stays, silently
    EXPECT_TRUE(page.isVisible());
    EXPECT_TRUE(harness.Host.Opened.empty());
    EXPECT_TRUE(harness.Prompter.Notices().empty());

    auto* edit = Find<QLineEdit>(page, "Edit2");
    // The trailing separator checks that it is stripped before storing. "made" is the only missing
    // level, so it gets created.
    edit->setText(QString::fromStdString((temp / "made").string()) + "/");
    // RadioButton3 is the Ask choice, checked so the stored policy can be compared.
    Click(page, "RadioButton3");
    Click(page, "Button2");
    EXPECT_TRUE(std::filesystem::is_directory(temp / "made"));
    EXPECT_EQ(harness.Settings.OutputLocation, (temp / "made").string());
    EXPECT_EQ(harness.Settings.ExistingPolicy, app::ExistingPolicy::Ask);
    EXPECT_EQ(harness.Host.Opened, std::vector<QString>{QStringLiteral("TForm7")});
}

TEST(OutputPage, FolderDialogOpensOnItsDirectoryAndRemembersTheChoice) {
    testsupport::TempDir temp;
    std::filesystem::create_directories(temp / "chosen");
    Harness harness;
    harness.Settings.SourceMode = app::SourceMode::Folder;
    harness.Settings.OutputLocation = "/box/text";
    app::TForm6 page(harness.Context);
    page.show();
    const QString chosen = QString::fromStdString((temp / "chosen").string());
    // The first run picks a real folder. The second is cancelled through nullopt, which must leave
    // the box as the first run set it.
    harness.Dialogs.Answers = {chosen};
    Click(page, "Button4");
    harness.Dialogs.Answers = {std::nullopt};
    Click(page, "Button4");
    ASSERT_EQ(harness.Dialogs.Requests.size(), 2u);
    const app::FileDialogRequest& first = harness.Dialogs.Requests[0];
    EXPECT_EQ(first.DialogKind, app::FileDialogRequest::Kind::Folder);
    EXPECT_EQ(first.Directory, QDir::currentPath());            // not the box text
    EXPECT_TRUE(first.Options.testFlag(QFileDialog::ReadOnly)); // no new-folder button
    EXPECT_TRUE(first.Options.testFlag(QFileDialog::ShowDirsOnly));
    // The second run opens in the folder picked by the first, not in the box text.
    EXPECT_EQ(harness.Dialogs.Requests[1].Directory, chosen);
    EXPECT_EQ(Find<QLineEdit>(page, "Edit2")->text(), chosen);
}

TEST(TFolderDialog, ExecuteMapsItsProperties) {
    testsupport::TempDir temp;
    FakeDialogs dialogs;
    app::TFolderDialog dialog(dialogs);
    // A fresh dialog starts in the current directory with only fdoNewDialogStyle set.
    EXPECT_EQ(dialog.Directory, QDir::currentPath());
    EXPECT_EQ(dialog.Options,
              app::TFolderDialog::TFolderDialogOptions(app::TFolderDialog::fdoNewDialogStyle));
    // A start folder that does not exist is replaced by the current directory in the request, and
    // the negative X is expected to be clamped to 0.
    dialog.Directory = "/no/such/folder";
    dialog.Title = "Pick";
    dialog.DialogPosition = app::TFolderDialog::TFolderDialogPosition::fdpXY;
    dialog.DialogX = -5;
    dialog.DialogY = 40;
    dialogs.Answers = {QStringLiteral("/no/such/choice")}; // not a folder: refused
    EXPECT_FALSE(dialog.Execute(nullptr));
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Directory, QDir::currentPath());
    EXPECT_EQ(dialogs.Requests[0].Title, QStringLiteral("Pick"));
    EXPECT_EQ(dialogs.Requests[0].Position, app::FileDialogRequest::Placement::At);
    EXPECT_EQ(dialogs.Requests[0].At, QPoint(0, 40));
    // Without fdoNoNewFolderButton the request lacks ReadOnly, which keeps the new-folder button.
    EXPECT_FALSE(dialogs.Requests[0].Options.testFlag(QFileDialog::ReadOnly));

    // Once Caption is set, the request's title comes from it instead of Title.
    dialog.Caption = "Window text";
    // fdoNoNewFolderButton is expected to map to QFileDialog::ReadOnly in the request.
    dialog.Options |= app::TFolderDialog::fdoNoNewFolderButton;
    dialog.DialogPosition = app::TFolderDialog::TFolderDialogPosition::fdpScreenCenter;
    dialog.ImageIndex = -1;
    dialogs.Answers = {QString::fromStdString(temp.Path().string())};
    EXPECT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialogs.Requests[1].Title, QStringLiteral("Window text"));
    EXPECT_EQ(dialogs.Requests[1].Position, app::FileDialogRequest::Placement::ScreenCenter);
    EXPECT_TRUE(dialogs.Requests[1].Options.testFlag(QFileDialog::ReadOnly));
    // A successful run writes the chosen folder back to Directory, which lets the next run open
    // there.
    EXPECT_EQ(dialog.Directory, QString::fromStdString(temp.Path().string()));
    // A negative ImageIndex is expected to read back as 0 after Execute.
    EXPECT_EQ(dialog.ImageIndex, 0);
}

} // namespace
