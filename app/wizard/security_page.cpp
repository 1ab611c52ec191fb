/*
 * Builds the security page, which checks whether the source PDF, or the PDFs under the source
 * folder, are encrypted and, when any are, offers password choices. SetUp returns the page to its
 * pre-check state from m_settings, hiding the choices and showing Check Now. Button4Click runs
 * CheckSingleFile or CheckFolder through the context's IsFileEncrypted hook, then reveals the
 * choices if the count is above zero. Store copies the choice and password back. Next leads to the
 * options page and Back to the source page.
 */
#include "security_page.h"

#include "options_page.h"
#include "scan_list.h"
#include "source_page.h"
#include "wrap_label.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace app {
namespace {

const QString kSecurityExitCaption = QStringLiteral("DEV Uzuraredu");
const QString kSingleAdvice = QStringLiteral(
    "To achieve better PDF compression result, you are suggested to check the encryption "
    "status of your PDF file.");
const QString kFolderAdvice = QStringLiteral(
    "To achieve better PDF conversion or extract result, you are suggested to check the "
    "encryption status of your PDF files.");
const QString kRecommendation = QStringLiteral(
    "It is highly recommended that you provide the owner password (i.e. master password) for "
    "the encrypted PDF files.");
const QString kSharedPassword = QStringLiteral("These PDF files share the same password:");
const QString kEachPassword =
    QStringLiteral("Each PDF file has a specific password and I will tell when it is needed");
const QString kKnownPassword = QStringLiteral("I know the password for this PDF file, it's: ");
const QString kLaterPassword = QStringLiteral("I will tell the password later when it is needed");

QString FileNameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

} // namespace

TForm4::TForm4(WizardContext& context, QWidget* parent)
    : WizardPage(context, QStringLiteral("TForm4"), kSecurityExitCaption, parent) {
    BuildFrame(QStringLiteral("Security Options"),
               QStringLiteral("Unlock the PDF file before processing"));

    Label3 = new WrapLabel(QStringLiteral("Label3"), kSingleAdvice, this);
    Label4 = new WrapLabel(QStringLiteral("Label4"), QString(), this);
    Button4 = new QPushButton(QStringLiteral("Check Now"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setMinimumWidth(100);
    Label5 = new WrapLabel(QStringLiteral("Label5"), kRecommendation, this);
    RadioButton1 = new QRadioButton(kSharedPassword, this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(kEachPassword, this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(
        QStringLiteral("Skip the password and use the strong conversion algorithm"), this);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    // The password box is enabled only while the first option is checked; RadioButtonClick keeps
    // it in step.
    Edit1->setEnabled(false);
    lstScan = new ScanList(this);

    Body()->addWidget(Label3);
    Body()->addSpacing(4);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(Label4, 1);
    checkRow->addWidget(Button4, 0, Qt::AlignTop);
    Body()->addLayout(checkRow);
    Body()->addSpacing(4);
    Body()->addWidget(Label5);
    auto* choices = new QGridLayout;
    choices->setVerticalSpacing(6);
    choices->addWidget(RadioButton1, 0, 0);
    choices->addWidget(Edit1, 0, 1);
    choices->addWidget(RadioButton2, 1, 0, 1, 2);
    choices->addWidget(RadioButton3, 2, 0, 1, 2);
    choices->setColumnStretch(1, 1);
    Body()->addLayout(choices);
    Body()->addStretch(1);

    for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3}) {
        // toggled fires for the button turned off as well as the one turned on, so every change
        // updates the box.
        connect(button, &QRadioButton::toggled, this, &TForm4::RadioButtonClick);
    }
    connect(Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
    SetUp();
}

void TForm4::SetUp() {
    const bool single = m_settings.SourceMode == SourceMode::File;
    Label5->hide();
    Edit1->hide();
    RadioButton1->hide();
    RadioButton2->hide();
    RadioButton3->hide();
    // A page set up again after a check offers the check again.
    Button4->show();
    // The texts are reset because a single-file check rewords the first two options.
    RadioButton1->setText(kSharedPassword);
    RadioButton2->setText(kEachPassword);
    SelectChoice(PasswordButtons(), m_settings.PasswordChoice);
    Edit1->setText(QString::fromStdString(m_settings.Password));
    Edit1->setEnabled(RadioButton1->isChecked());
    if (single) {
        Label3->setText(kSingleAdvice);
        Label4->setText(QString::fromStdString(m_settings.SourceFile));
        // Dropping the last two characters and adding a period turns "...the encrypted PDF files."
        // into "...the encrypted PDF file.".
        Label5->setText(kRecommendation.chopped(2) + QLatin1Char('.'));
    } else {
        Label3->setText(kFolderAdvice);
        Label4->setText(QString::fromStdString(m_settings.SourceFolder) + QStringLiteral("/*.PDF"));
        Label5->setText(kRecommendation);
    }
}

void TForm4::Store() {
    m_settings.PasswordChoice = CheckedChoice(PasswordButtons(), m_settings.PasswordChoice);
    m_settings.Password = Edit1->text().toStdString();
}

void TForm4::RadioButtonClick() {
    Edit1->setEnabled(RadioButton1->isChecked());
}

void TForm4::Repaint(QWidget* widget) {
    widget->repaint();
    // YieldToEvents lets queued events run so the page keeps up during a long check.
    YieldToEvents();
}

int TForm4::CheckSingleFile() {
    const QString name = FileNameOf(m_settings.SourceFile);
    // A context without the hook counts every file as not encrypted.
    if (m_context.IsFileEncrypted && m_context.IsFileEncrypted(m_settings.SourceFile)) {
        Label4->setText(name + QStringLiteral(" is encrypted"));
        return 1;
    }
    Label4->setText(name + QStringLiteral(" is not encrypted."));
    return 0;
}

int TForm4::CheckFolder() {
    Label4->setText(QStringLiteral("Checking ..."));
    lstScan->clear();
    // Each folder reached is shown in Label4 while the scan runs, and events are processed after
    // every step.
    ScanIntoList(
        m_settings.SourceFolder, *lstScan,
        [this](const QString& folder) {
            Label4->setText(QStringLiteral("Checking ... ") + folder);
        },
        [this] { YieldToEvents(); });
    int encrypted = 0;
    // Each file's path is drawn before its check and the result after, with Repaint forcing both
    // to show inside the loop.
    for (int i = 0; i < lstScan->Count(); ++i) {
        const std::string path = lstScan->PathAt(i);
        Label4->setText(QStringLiteral("Analyzing ") + QString::fromStdString(path) +
                        QStringLiteral("..."));
        Repaint(Label4);
        if (m_context.IsFileEncrypted && m_context.IsFileEncrypted(path)) {
            Label4->setText(Label4->text() + QStringLiteral(" encrypted"));
            ++encrypted;
        } else {
            Label4->setText(Label4->text() + QStringLiteral("not encrypted."));
        }
        Repaint(Label4);
    }
    // For example, 3 gives "3 encrypted PDF files found"; exactly one and zero have their own
    // texts.
    if (encrypted > 1) {
        Label4->setText(QString::number(encrypted) + QStringLiteral(" encrypted PDF files found"));
    } else if (encrypted == 1) {
        Label4->setText(QStringLiteral("One encrypted PDF file found"));
    } else {
        Label4->setText(QStringLiteral("No PDF file is encrypted"));
    }
    return encrypted;
}

void TForm4::Button4Click() {
    // Check Now and the first two wizard buttons are disabled so nothing can move the page or
    // restart the check while YieldToEvents runs other events.
    Button4->setEnabled(false);
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    const bool single = m_settings.SourceMode == SourceMode::File;
    try {
        const int encrypted = single ? CheckSingleFile() : CheckFolder();
        // With no encrypted file the choices stay hidden and the stored choice is kept.
        if (encrypted > 0) {
            Label5->show();
            RadioButton1->show();
            RadioButton2->show();
            RadioButton3->show();
            Edit1->show();
            Edit1->setEnabled(RadioButton1->isChecked());
            // For a single file the first two options are reworded to speak of one file.
            if (single) {
                RadioButton1->setText(kKnownPassword);
                RadioButton2->setText(kLaterPassword);
            }
        }
        // Check Now is hidden after any completed check, whatever it found; after an exception it
        // stays visible.
        Button4->hide();
    } catch (...) {
        // Like every error of the program, a failed survey shows nothing: the check stops
        // where it was and the page stays usable.
    }
    // The buttons are enabled again after both success and failure.
    Button4->setEnabled(true);
    Button1->setEnabled(true);
    Button2->setEnabled(
        true); // Disabling the buttons moved the focus to Cancel; Enter should mean Next again.
    Button2->setFocus();
}

std::unique_ptr<WizardPage> TForm4::CreateNextPage() {
    return std::make_unique<TForm5>(m_context, this);
}

WizardPage* TForm4::PreviousPage() const {
    // Back leads to the source page that the context keeps.
    return m_context.Source;
}

} // namespace app
