// Every fixed text of the six pages, by control name. Several texts carry odd spellings
// ("Comrpession Level", "shrinked", "a folder PDF of files") that users and scripts know the
// pages by: this table keeps anyone from "fixing" them.

#include "options_page.h"
#include "output_page.h"
#include "progress_page.h"
#include "radio_group.h"
#include "security_page.h"
#include "source_page.h"
#include "welcome_page.h"
#include "wizard_test_support.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include <memory>
#include <string>

namespace {

using namespace wizardtest;

// The text a user reads on a control: a label's text, a button's caption, a group's title.
QString ShownText(QWidget& page, const char* name) {
    // findChild searches all descendants of the page by object name. A missing control returns a
    // marker text naming it, so the failed comparison shows which name was not found.
    QWidget* control = page.findChild<QWidget*>(QString::fromLatin1(name));
    if (control == nullptr) {
        return QStringLiteral("<no control named %1>").arg(QString::fromLatin1(name));
    }
    // QLabel is tried first, then QAbstractButton, which covers push, radio and check buttons, and
    // then QGroupBox, which shows its title.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->title();
    }
    // Any other widget type gives a marker text instead of an empty string, so it cannot match a
    // table entry by chance.
    return QStringLiteral("<%1 shows no text>").arg(QString::fromLatin1(name));
}

// The order of these values must match kNames, because FormName indexes that array by the value.
// Security is 2, for instance, which gives "TForm4".
enum class Page { Welcome, Source, Security, Options, Output, Progress };

const char* FormName(Page page) {
    static const char* const kNames[] = {"TForm1", "TForm2", "TForm4",
                                         "TForm5", "TForm6", "TForm7"};
    // Only the six values above are valid indexes; any other value would read past the array.
    return kNames[static_cast<int>(page)];
}

// Each page is built with no parent and owned by the caller. The welcome page also takes a
// callable, and here it returns a fixed folder path.
std::unique_ptr<QWidget> MakePage(Page page, Harness& harness) {
    switch (page) {
    case Page::Welcome:
        return std::make_unique<app::TForm1>(harness.Context, nullptr,
                                             [] { return QStringLiteral("/home/user/Documents"); });
    case Page::Source:
        return std::make_unique<app::TForm2>(harness.Context);
    case Page::Security:
        return std::make_unique<app::TForm4>(harness.Context);
    case Page::Options:
        return std::make_unique<app::TForm5>(harness.Context);
    case Page::Output:
        return std::make_unique<app::TForm6>(harness.Context);
    case Page::Progress:
        return std::make_unique<app::TForm7>(harness.Context);
    }
    // This is reached only for a value that no case names.
    return nullptr;
}

// One expected text: the page, the SourceMode set before that page is built, the control's object
// name and the exact text.
struct TextCase {
    Page page;
    app::SourceMode mode;
    const char* control;
    const char* text;
};

// These short names keep the rows of the table readable.
constexpr app::SourceMode kFile = app::SourceMode::File;
constexpr app::SourceMode kFolder = app::SourceMode::Folder;

// Rows that differ by mode name the same control twice with different texts, as Security Label3
// does. Entries such as RadioGroup1Item0 are the objectNames of the items inside a radio group.
// Source Label3 already holds "PDF files found." before any scan.
const TextCase kTexts[] = {
    {Page::Welcome, kFile, "Label1", "Welcome to Orbel VIV Uzeredidiz for Windows"},
    {Page::Welcome, kFile, "Label2",
     "This wizard will help you compress your PDF files with the settings of your preferences. "
     "The size of your PDF files will be reduced and you can then distribute the shrinked PDF "
     "files to others or publish them on the web for faster online reading or downloading."},
    {Page::Welcome, kFile, "Label3",
     "Note: This tool doesn't guarantee all your PDF files can be compressed to smaller sizes."},
    {Page::Welcome, kFile, "Button2", "&Next >"},
    {Page::Welcome, kFile, "Button3", "Cancel"},

    {Page::Source, kFile, "Label1", "Source PDF File"},
    {Page::Source, kFile, "Label2", "Choose one PDF file or a folder PDF of files"},
    {Page::Source, kFile, "RadioButton1", "Single PDF File"},
    {Page::Source, kFile, "RadioButton2", "A Folder of PDF Files"},
    {Page::Source, kFile, "Label4",
     "All PDF files in this folder will be compressed with the same settings. These settings "
     "will be shown and made adjustable in the subsequent windows."},
    {Page::Source, kFile, "Label3", "PDF files found."},
    {Page::Source, kFile, "Button1", "< Back"},
    {Page::Source, kFile, "Button2", "Next >"},
    {Page::Source, kFile, "Button3", "Cancel"},

    {Page::Security, kFile, "Label1", "Security Options"},
    {Page::Security, kFile, "Label2", "Unlock the PDF file before processing"},
    {Page::Security, kFile, "Label3",
     "To achieve better PDF compression result, you are suggested to check the encryption "
     "status of your PDF file."},
    {Page::Security, kFolder, "Label3",
     "To achieve better PDF conversion or extract result, you are suggested to check the "
     "encryption status of your PDF files."},
    {Page::Security, kFile, "Label5",
     "It is highly recommended that you provide the owner password (i.e. master password) for "
     "the encrypted PDF file."},
    {Page::Security, kFolder, "Label5",
     "It is highly recommended that you provide the owner password (i.e. master password) for "
     "the encrypted PDF files."},
    {Page::Security, kFile, "Button4", "Check Now"},
    {Page::Security, kFolder, "RadioButton1", "These PDF files share the same password:"},
    {Page::Security, kFolder, "RadioButton2",
     "Each PDF file has a specific password and I will tell when it is needed"},
    {Page::Security, kFolder, "RadioButton3",
     "Skip the password and use the strong conversion algorithm"},
    {Page::Security, kFile, "Button1", "< Back"},
    {Page::Security, kFile, "Button2", "Next >"},
    {Page::Security, kFile, "Button3", "Cancel"},

    {Page::Options, kFile, "Label1", "Compression Options"},
    {Page::Options, kFile, "Label2", "Select the compression options for your output"},
    {Page::Options, kFile, "RadioGroup1", "Compression Algorithm"},
    {Page::Options, kFile, "RadioGroup1Item0", "Flate"},
    {Page::Options, kFile, "RadioGroup1Item1", "RunLength"},
    {Page::Options, kFile, "RadioGroup1Item2", "Extreme"},
    {Page::Options, kFile, "RadioGroup1Item3", "Ultra Extreme"},
    {Page::Options, kFile, "RadioGroup1Item4", "Smallest"},
    {Page::Options, kFile, "RadioGroup2", "Comrpession Level"},
    {Page::Options, kFile, "RadioGroup2Item0", "Default"},
    {Page::Options, kFile, "RadioGroup2Item1", "Fastest"},
    {Page::Options, kFile, "RadioGroup2Item2", "Maximum"},
    {Page::Options, kFile, "RadioGroup2Item3", "None"},
    {Page::Options, kFile, "CheckBox1", "Show compression report when finish"},
    {Page::Options, kFile, "CheckBox2", "Avoid unexpected expansion"},
    {Page::Options, kFile, "Button1", "< Back"},
    {Page::Options, kFile, "Button2", "Next >"},
    {Page::Options, kFile, "Button3", "Cancel"},

    {Page::Output, kFile, "Label1", "Output Location"},
    {Page::Output, kFile, "Label2", "Select a location to save the conversion result"},
    {Page::Output, kFile, "Label4", "Output File:"},
    {Page::Output, kFolder, "Label4", "Output Location:"},
    {Page::Output, kFile, "Button4", "Browse..."},
    {Page::Output, kFile, "CheckBox1", "Suppress all pop up dialogs in the conversion"},
    {Page::Output, kFolder, "RadioButton1", "Skip the destination file if exists"},
    {Page::Output, kFolder, "RadioButton2", "Overwrite the destination file if exists"},
    {Page::Output, kFolder, "RadioButton3", "Ask for prompt if destination file exists"},
    {Page::Output, kFile, "Button1", "< Back"},
    {Page::Output, kFile, "Button2", "Next >"},
    {Page::Output, kFile, "Button3", "Cancel"},

    {Page::Progress, kFile, "Label1", "Compression In Progress"},
    {Page::Progress, kFile, "Label2", "Compress your PDF file"},
    {Page::Progress, kFolder, "Label2", "Compress your PDF files"},
    {Page::Progress, kFile, "Label3", "Verifying your preferences..."},
    {Page::Progress, kFolder, "Label4", "Preparing batch conversion..."},
    {Page::Progress, kFile, "Button1", "< Back"},
    {Page::Progress, kFile, "Button2", "Next >"},
    {Page::Progress, kFile, "Button3", "Cancel"},
};

// Every row builds its own Harness and page, so no state from an earlier row affects the next one.
TEST(StaticTexts, EveryPageShowsItsTextsExactly) {
    for (const TextCase& c : kTexts) {
        // The trace names the failing row, for example "TForm4.Label3 (folder mode)".
        SCOPED_TRACE(std::string(FormName(c.page)) + "." + c.control +
                     (c.mode == kFolder ? " (folder mode)" : " (file mode)"));
        Harness harness;
        harness.Settings.SourceMode = c.mode;
        // Both the file and the folder are set, so a page built in either mode has a source to
        // work with.
        harness.Settings.SourceFile = "/data/in.pdf";
        harness.Settings.SourceFolder = "/data";
        // The page is destroyed at the end of each iteration.
        const std::unique_ptr<QWidget> page = MakePage(c.page, harness);
        // The texts are compared as std::string so that gtest prints a mismatch in readable form.
        EXPECT_EQ(ShownText(*page, c.control).toStdString(), c.text);
    }
}

} // namespace
