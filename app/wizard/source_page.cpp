/*
 * Builds the source page, where a radio choice picks one PDF file or a folder of them, each with
 * an edit box and a browse button. SetUp copies the shared settings into the widgets, and Store
 * writes them back; CanGoNext refuses an empty box for the checked mode. Browsing for a folder
 * also scans it into lstScan and reports the count in Label3. Next builds a fresh security page,
 * and Back returns to the start-up welcome page.
 */
#include "source_page.h"

#include "file_dialogs.h"
#include "platform/files.h"
#include "prompter.h"
#include "scan_list.h"
#include "security_page.h"
#include "welcome_page.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {
namespace {

// The "..." button sits in column 2, beside the edit box it fills.
QToolButton* BrowseButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    return button;
}

} // namespace

TForm2::TForm2(WizardContext& context, QWidget* parent)
    : WizardPage(context, QStringLiteral("TForm2"), kApplicationTitle, parent) {
    BuildFrame(QStringLiteral("Source PDF File"),
               QStringLiteral("Choose one PDF file or a folder PDF of files"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    // Column 0 holds only the spanning radio buttons, so its 20-pixel minimum indents the edit
    // boxes and labels in columns 1 and 2 beneath them.
    grid->setColumnMinimumWidth(0, 20);
    RadioButton1 = new QRadioButton(QStringLiteral("Single PDF File"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit1Browse = BrowseButton(QStringLiteral("Edit1Browse"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("A Folder of PDF Files"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    m_edit2Browse = BrowseButton(QStringLiteral("Edit2Browse"), this);
    Label4 = new QLabel(QStringLiteral("All PDF files in this folder will be compressed with the "
                                       "same settings. These settings will be shown and made "
                                       "adjustable in the subsequent windows."),
                        this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setWordWrap(true);
    Label3 = new QLabel(QStringLiteral("PDF files found."), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    // Stays hidden until the first folder scan has a result to show.
    Label3->hide();
    lstScan = new ScanList(this);

    grid->addWidget(RadioButton1, 0, 0, 1, 3);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(m_edit1Browse, 1, 2);
    // A 10-pixel-high empty row separates the file choice from the folder choice.
    grid->addItem(new QSpacerItem(0, 10), 2, 0);
    grid->addWidget(RadioButton2, 3, 0, 1, 3);
    grid->addWidget(Edit2, 4, 1);
    grid->addWidget(m_edit2Browse, 4, 2);
    grid->addWidget(Label4, 5, 1, 1, 2);
    grid->addWidget(Label3, 6, 1, 1, 2);
    Body()->addLayout(grid);
    Body()->addStretch(1);

    connect(RadioButton1, &QRadioButton::clicked, this, &TForm2::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TForm2::RadioButton2Click);
    connect(m_edit1Browse, &QToolButton::clicked, this, &TForm2::Edit1BrowseClick);
    connect(m_edit2Browse, &QToolButton::clicked, this, &TForm2::Edit2BrowseClick);
    // Runs last, once every widget exists, so the page opens showing the stored settings.
    SetUp();
}

void TForm2::SetUp() {
    RadioButton1->setChecked(m_settings.SourceMode == SourceMode::File);
    RadioButton2->setChecked(m_settings.SourceMode == SourceMode::Folder);
    Edit1->setText(QString::fromStdString(m_settings.SourceFile));
    Edit2->setText(QString::fromStdString(m_settings.SourceFolder));
    // Runs after the checks are set, so only the stored mode's box is enabled.
    EnableBoxes();
}

void TForm2::Store() {
    m_settings.SourceFile = Edit1->text().toStdString();
    m_settings.SourceFolder = platform::WithoutTrailingSeparator(Edit2->text().toStdString());
    // With neither button checked, the stored mode keeps its earlier value.
    if (RadioButton1->isChecked()) {
        m_settings.SourceMode = SourceMode::File;
    } else if (RadioButton2->isChecked()) {
        m_settings.SourceMode = SourceMode::Folder;
    }
}

void TForm2::EnableBoxes() {
    const bool single = RadioButton1->isChecked();
    const bool folder = RadioButton2->isChecked();
    // When neither choice is checked, both boxes and both browse buttons end up disabled.
    Edit1->setEnabled(single);
    m_edit1Browse->setEnabled(single);
    Edit2->setEnabled(folder);
    m_edit2Browse->setEnabled(folder);
}

void TForm2::RadioButton1Click() {
    EnableBoxes();
}

void TForm2::RadioButton2Click() {
    EnableBoxes();
}

void TForm2::Edit1BrowseClick() {
    FileDialogRequest request;
    request.DialogKind = FileDialogRequest::Kind::OpenFile;
    request.Title = QStringLiteral("Open PDF File");
    request.Filter = QStringLiteral("Adobe PDF Files (*.PDF)");
    // Starts the dialog in the folder of the current path with its file name preselected; an empty
    // box leaves the dialog at its own default folder.
    if (!Edit1->text().isEmpty()) {
        const QFileInfo current(Edit1->text());
        request.Directory = current.absolutePath();
        request.FileName = current.fileName();
    }
    // A cancelled dialog yields nothing, and the box keeps its text.
    if (const auto chosen = m_context.Dialogs.Run(this, request)) {
        Edit1->setText(*chosen);
    }
}

void TForm2::Edit2BrowseClick() {
    FileDialogRequest request;
    request.DialogKind = FileDialogRequest::Kind::Folder;
    request.Title = QStringLiteral("Select Directory");
    request.Directory = Edit2->text();
    request.Options = QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly; // no new-folder button
    if (const auto chosen = m_context.Dialogs.Run(this, request)) {
        Edit2->setText(*chosen);
    }
    // Runs even when the dialog was cancelled, rescanning whatever folder the box already holds.
    ScanChosenFolder();
}

void TForm2::ScanChosenFolder() {
    // An empty box names no folder; scanning it would mean the whole file system.
    const QString folder = Edit2->text();
    if (folder.isEmpty()) {
        return;
    }
    lstScan->clear();
    // Back and Next stay disabled while YieldToEvents lets events through during the scan, so the
    // page cannot be left halfway.
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    Label3->setText(QStringLiteral("Searching PDF files, please wait..."));
    const int found = ScanIntoList(
        folder.toStdString(), *lstScan,
        [this](const QString& reached) {
            Label3->setText(QStringLiteral("Searching ... ") + reached);
        },
        [this] { YieldToEvents(); });
    // For example, 12 files give "12 PDF files found."; zero gives the not-found message.
    Label3->setText(found > 0 ? QString::number(found) + QStringLiteral(" PDF files found.")
                              : QStringLiteral("No PDF file was found!"));
    Label3->show();
    Button1->setEnabled(true);
    Button2->setEnabled(
        true); // Disabling the buttons moved the focus to Cancel; Enter should mean Next again.
    Button2->setFocus();
}

// Only an empty box for the checked mode is refused; when neither mode is checked, Next is
// allowed.
bool TForm2::CanGoNext() {
    if (RadioButton1->isChecked() && Edit1->text().isEmpty()) {
        m_context.Messages.Inform(this, kApplicationTitle,
                                  QStringLiteral("No PDF file is specified!"));
        return false;
    }
    if (RadioButton2->isChecked() && Edit2->text().isEmpty()) {
        m_context.Messages.Inform(this, kApplicationTitle,
                                  QStringLiteral("No PDF folder or directory is specified!"));
        return false;
    }
    return true;
}

std::unique_ptr<WizardPage> TForm2::CreateNextPage() {
    // Each Next builds a new security page with this page as its parent.
    return std::make_unique<TForm4>(m_context, this);
}

WizardPage* TForm2::PreviousPage() const {
    // Back shows the start-up welcome page held in the context rather than a new one.
    return m_context.Welcome;
}

} // namespace app
