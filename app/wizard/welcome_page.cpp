/*
 * Builds the welcome page, which has a picture beside a white text area and a button row with Next
 * and Cancel but no Back. Constructing it resets the shared job settings to their defaults and
 * sets the output location to the documents folder. If that folder cannot be found, the error is
 * reported through the context's prompter and the page still opens. Next creates a TForm2 parented
 * to this page.
 */
#include "welcome_page.h"

#include "app/wizard/artwork.h"
#include "prompter.h"
#include "source_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <stdexcept>

namespace app {
namespace {

const QString kWelcomeExitCaption = QStringLiteral("Orbel VIV Uzeredidiz");

QLabel* WrappedLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

// Takes the injected lookup when given, else the platform query, then strips trailing slashes:
// "C:/Users/a/Documents//" becomes "C:/Users/a/Documents".
std::string GetDocumentsFolder(const std::function<QString()>& lookup) {
    QString folder =
        lookup ? lookup() : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The size check keeps a lone "/" as the root instead of chopping it to empty, which would
    // then throw below.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    if (folder.isEmpty()) {
        throw std::runtime_error("Could not determine My Documents path");
    }
    return folder.toStdString();
}

TForm1::TForm1(WizardContext& context, QWidget* parent,
               const std::function<QString()>& documentsLookup)
    : WizardPage(context, QStringLiteral("TForm1"), kWelcomeExitCaption, parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new WelcomePicture(this));
    // The texts sit on white, like the title band of the other pages.
    auto* textArea = new QWidget(this);
    textArea->setAutoFillBackground(true);
    // Auto-fill paints the Window role, so the text area turns white only once the palette's
    // Window colour is changed.
    QPalette white = textArea->palette();
    white.setColor(QPalette::Window, Qt::white);
    textArea->setPalette(white);
    auto* texts = new QVBoxLayout(textArea);
    texts->setContentsMargins(22, 20, 22, 12);
    texts->setSpacing(14);
    Label1 = WrappedLabel(QStringLiteral("Label1"),
                          QStringLiteral("Welcome to Orbel VIV Uzeredidiz for Windows"), this);
    QFont titleFont = Label1->font();
    titleFont.setBold(true);
    // The title is half again the label's default size: 9 pt becomes 13.5 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    Label1->setFont(titleFont);
    texts->addWidget(Label1);
    Label2 = WrappedLabel(
        QStringLiteral("Label2"),
        QStringLiteral("This wizard will help you compress your PDF files with the settings of "
                       "your preferences. The size of your PDF files will be reduced and you can "
                       "then distribute the shrinked PDF files to others or publish them on the "
                       "web for faster online reading or downloading."),
        this);
    texts->addWidget(Label2);
    texts->addWidget(WrappedLabel(
        QStringLiteral("Label3"),
        QStringLiteral(
            "Note: This tool doesn't guarantee all your PDF files can be compressed to smaller "
            "sizes."),
        this));
    texts->addStretch(1);
    texts->addWidget(
        WrappedLabel(QStringLiteral("Label4"), QStringLiteral("To continue, click Next."), this));
    top->addWidget(textArea, 1);
    outer->addLayout(top, 1);

    // No Back button here, so Button1 stays null on this page.
    AddButtonRow(outer, QStringLiteral("&Next >"), false);
    FixSize(kWidth, kHeight);

    // Runs last, after every control exists, so the error box can appear over a fully built page.
    FormCreate(documentsLookup);
}

void TForm1::FormCreate(const std::function<QString()>& documentsLookup) {
    // m_settings refers to the context's settings, so this assignment resets what every page reads
    // and writes.
    m_settings = JobSettings{};
    try {
        // On a throw the output location keeps the default from JobSettings{}.
        m_settings.OutputLocation = GetDocumentsFolder(documentsLookup);
    } catch (const std::exception& error) {
        // The page still opens; the user picks an output place on the output page.
        m_context.Messages.ShowError(nullptr, kApplicationTitle,
                                     QString::fromStdString(error.what()));
    }
}

std::unique_ptr<WizardPage> TForm1::CreateNextPage() {
    return std::make_unique<TForm2>(m_context, this);
}

} // namespace app
