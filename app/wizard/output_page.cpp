/*
 * Builds the output page, where the user names the output file (single-file source) or output
 * folder (folder source), chooses whether popups are suppressed and, for folders, what happens to
 * destinations that already exist. SetUp copies m_settings into the controls and switches the
 * label and policy buttons on the source mode. Store copies them back. Button4Click opens either
 * the folder dialog or a save dialog, whose proposed name comes from ProposedOutputName. CanGoNext
 * checks the box text before the wizard moves on to the progress page; Back leads to the options
 * page.
 */
#include "output_page.h"

#include "file_dialogs.h"
#include "options_page.h"
#include "platform/files.h"
#include "progress_page.h"
#include "prompter.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace app {
namespace {

// The part after the last separator, as the file-name part of a path.
QString FileNamePart(const QString& path) {
    // lastIndexOf gives -1 when there is no '/', so the +1 makes mid start at 0 and the whole path
    // comes back; a path ending in '/' gives an empty string.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The name with its extension (from the last "." on) replaced by `extension`.
QString ChangeExtension(const QString& name, const QString& extension) {
    // With no dot the extension is simply appended: ("report", ".PDF") gives "report.PDF", and
    // ("a.b.pdf", ".PDF") gives "a.b.PDF".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + extension;
}

// True when `needle` occurs in `text` somewhere after its first character.
bool OccursAfterFirstCharacter(const QString& text, const QString& needle) {
    // The search starts at index 1, so a match at position 0 is never seen: ".PDF" alone is false,
    // "x.PDF" is true.
    return text.indexOf(needle, 1) >= 1;
}

} // namespace

QString ProposedOutputName(const QString& output, const QString& sourceFile,
                           const QString& defaultExt) {
    const QString dotExtension = QLatin1Char('.') + defaultExt;
    const QString namePart = FileNamePart(output);
    const QString sourceName = FileNamePart(sourceFile);
    // An empty name part (an empty box, or text ending in '/') proposes the source name with the
    // default extension, e.g. source "/in/scan.pdf" gives "scan.PDF".
    if (namePart.isEmpty()) {
        return ChangeExtension(sourceName, dotExtension);
    }
    // This match is case-sensitive. When the box already holds a name with the extension, that
    // name part is kept and its extension normalised.
    if (OccursAfterFirstCharacter(output, dotExtension)) {
        return ChangeExtension(namePart, dotExtension);
    }
    // Otherwise the source name loses its last four characters, e.g. "scan.pdf" becomes "scan";
    // the max with 0 makes names shorter than four characters give an empty string.
    return sourceName.left(std::max<qsizetype>(0, sourceName.size() - 4));
}

TForm6::TForm6(WizardContext& context, QWidget* parent)
    : WizardPage(context, QStringLiteral("TForm6"), kApplicationTitle, parent),
      FolderDialog1(context.Dialogs) {
    BuildFrame(QStringLiteral("Output Location"),
               QStringLiteral("Select a location to save the conversion result"));
    FolderDialog1.Options = TFolderDialog::fdoNewDialogStyle | TFolderDialog::fdoBrowseForComputer |
                            TFolderDialog::fdoNoNewFolderButton;
    FolderDialog1.DialogX = 0;
    FolderDialog1.DialogY = 0;

    Label4 = new QLabel(QStringLiteral("Location:"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    // The label is sized for the longer caption, so the row does not reflow when SetUp switches to
    // "Output File:".
    Label4->setMinimumWidth(
        Label4->fontMetrics().horizontalAdvance(QStringLiteral("Output Location:")) + 4);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Button4 = new QPushButton(QStringLiteral("Browse..."), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    CheckBox1 =
        new QCheckBox(QStringLiteral("Suppress all pop up dialogs in the conversion"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    RadioButton1 = new QRadioButton(QStringLiteral("Skip the destination file if exists"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 =
        new QRadioButton(QStringLiteral("Overwrite the destination file if exists"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 =
        new QRadioButton(QStringLiteral("Ask for prompt if destination file exists"), this);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));

    auto* row = new QHBoxLayout;
    row->addWidget(Label4);
    row->addWidget(Edit2, 1);
    row->addWidget(Button4);
    Body()->addLayout(row);
    Body()->addSpacing(10);
    Body()->addWidget(CheckBox1);
    Body()->addSpacing(6);
    Body()->addWidget(RadioButton1);
    Body()->addWidget(RadioButton2);
    Body()->addWidget(RadioButton3);
    Body()->addStretch(1);

    connect(Button4, &QPushButton::clicked, this, &TForm6::Button4Click);
    // Running SetUp here makes the controls show the current settings before the page is first
    // displayed.
    SetUp();
}

void TForm6::SetUp() {
    CheckBox1->setChecked(m_settings.SuppressPopups);
    Edit2->setText(QString::fromStdString(m_settings.OutputLocation));
    const bool folder = m_settings.SourceMode == SourceMode::Folder;
    Label4->setText(folder ? QStringLiteral("Output Location:") : QStringLiteral("Output File:"));
    // The existing-file policy buttons are hidden for a single-file source, though Button4Click
    // can show two of them again.
    RadioButton1->setVisible(folder);
    RadioButton2->setVisible(folder);
    RadioButton3->setVisible(folder);
    SelectChoice(PolicyButtons(), m_settings.ExistingPolicy);
}

void TForm6::Store() {
    const bool folder = m_settings.SourceMode == SourceMode::Folder;
    const std::string location = Edit2->text().toStdString();
    // Folder paths are stored without a trailing separator; file paths are kept exactly as typed.
    m_settings.OutputLocation = folder ? platform::WithoutTrailingSeparator(location) : location;
    m_settings.ExistingPolicy = CheckedChoice(PolicyButtons(), m_settings.ExistingPolicy);
    m_settings.SuppressPopups = CheckBox1->isChecked();
}

void TForm6::Button4Click() {
    if (m_settings.SourceMode == SourceMode::Folder) {
        // The dialog is seeded from the box only while its directory is empty, so later runs start
        // wherever the dialog last was.
        if (FolderDialog1.Directory.isEmpty()) {
            FolderDialog1.Directory = Edit2->text();
        }
        if (FolderDialog1.Execute(this)) {
            Edit2->setText(FolderDialog1.Directory);
        }
        return;
    }

    // The proposed file name is rebuilt on every run, from the box text and the source file.
    SaveDialog1.FileName.clear();
    if (SaveDialog1.InitialDir.isEmpty()) {
        SaveDialog1.InitialDir = Edit2->text();
    }
    SaveDialog1.DefaultExt = QStringLiteral("PDF");
    SaveDialog1.Filter = QStringLiteral("Adobe PDF Files (*.PDF)");
    SaveDialog1.FileName = ProposedOutputName(
        Edit2->text(), QString::fromStdString(m_settings.SourceFile), SaveDialog1.DefaultExt);

    FileDialogRequest request;
    request.DialogKind = FileDialogRequest::Kind::SaveFile;
    request.Filter = SaveDialog1.Filter;
    request.DefaultSuffix = SaveDialog1.DefaultExt;
    request.FileName = SaveDialog1.FileName;
    // The initial folder is the box text, which may name the output file itself.
    const QFileInfo initial(SaveDialog1.InitialDir);
    // An existing folder is used as it is; anything else gives its parent, e.g. "/out/a.pdf" gives
    // "/out".
    request.Directory = initial.isDir() ? initial.filePath() : initial.path();
    // When Run yields no value, the box and SaveDialog1.FileName stay as they were.
    if (const auto chosen = m_context.Dialogs.Run(this, request)) {
        SaveDialog1.FileName = *chosen;
        Edit2->setText(*chosen);
    }
    // If the box now names an existing file, Skip and Overwrite are shown and Ask is hidden, even
    // for a single-file source where SetUp hid all three.
    if (QFileInfo(Edit2->text()).isFile()) {
        RadioButton1->show();
        RadioButton2->show();
        RadioButton3->hide();
    }
}

bool TForm6::CanGoNext() {
    if (m_settings.SourceMode == SourceMode::Folder) {
        const QString folder = Edit2->text();
        // A missing folder is created with a single mkdir; if that fails, the wizard stays on this
        // page without a message.
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
            return false;
        }
        return true;
    }
    // Both sides are lowercased, so "OUT.pdf" passes; a box holding only ".pdf" fails, because the
    // match must come after the first character.
    const QString needle = (QLatin1Char('.') + SaveDialog1.DefaultExt).toLower();
    if (!OccursAfterFirstCharacter(Edit2->text().toLower(), needle)) {
        m_context.Messages.Inform(this, kApplicationTitle,
                                  QStringLiteral("No output file is specified"));
        return false;
    }
    return true;
}

std::unique_ptr<WizardPage> TForm6::CreateNextPage() {
    // The progress page is created with this page as its parent.
    return std::make_unique<TForm7>(m_context, this);
}

WizardPage* TForm6::PreviousPage() const {
    return m_context.Options;
}

} // namespace app
