/*
 * Implements the behaviour every wizard page shares, plus the real PageHost, which maps to
 * QDialog::exec and QCoreApplication::exit. Next runs CanGoNext, then Store, hides the page and
 * runs a freshly created next page modally through the host. That next page is destroyed when
 * RunModal returns. Back stores, prepares and shows the start-up previous page, then closes with
 * m_leaving set so that no exit question appears. Cancel, Escape and the window's close button all
 * ask the exit question, and Yes calls the host's Terminate.
 */
#include "wizard_page.h"

#include "app/wizard/artwork.h"
#include "prompter.h"
#include "welcome_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace app {

void ApplicationHost::RunModal(QDialog& page) {
    page.exec();
}

void ApplicationHost::Terminate() {
    QCoreApplication::exit(0);
}

// m_settings binds to context.Settings, so every page reads and writes the same JobSettings
// object.
WizardPage::WizardPage(WizardContext& context, const QString& formName, const QString& exitCaption,
                       QWidget* parent)
    : QDialog(parent), m_context(context), m_settings(context.Settings),
      m_exitCaption(exitCaption) {
    setObjectName(formName);
    setWindowTitle(kApplicationTitle);
    // A plain dialog frame: no help button, no maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
}

// Until this runs, Body() returns null, so derived pages call it before adding their controls.
void WizardPage::BuildFrame(const QString& title, const QString& subtitle) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("TitleBand"));
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, Qt::white);
    bandPalette.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(bandPalette);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(16, 10, 12, 10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    Label1 = new QLabel(title, band);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont titleFont = Label1->font();
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    Label2 = new QLabel(subtitle, band);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setIndent(14);
    titles->addWidget(Label1);
    titles->addWidget(Label2);
    bandLayout->addLayout(titles, 1);
    auto* badge = new TitleBadge(band);
    bandLayout->addWidget(badge);
    outer->addWidget(band);

    auto* topLine = new QFrame(this);
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    outer->addWidget(topLine);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(24, 14, 24, 8);
    m_body->setSpacing(8);
    outer->addLayout(m_body, 1);

    // Pages with a title band always get a Back button; only the welcome page builds its row
    // without one.
    AddButtonRow(outer, QStringLiteral("Next >"), true);
    FixSize(kWidth, kHeight);
}

// A test's Yield can inspect the page between steps of long work; otherwise the real event queue
// is drained.
void WizardPage::YieldToEvents() {
    if (m_context.Yield) {
        m_context.Yield();
    } else {
        QCoreApplication::processEvents();
    }
}

void WizardPage::AddButtonRow(QVBoxLayout* outer, const QString& nextText, bool withBack) {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 10, 12, 12);
    buttons->addStretch(1);
    auto addButton = [&](const QString& name, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setMinimumWidth(86);
        buttons->addWidget(button);
        return button;
    };
    // Button1 exists only when withBack is set; code touching it must allow for null.
    if (withBack) {
        Button1 = addButton(QStringLiteral("Button1"), QStringLiteral("< Back"));
        connect(Button1, &QPushButton::clicked, this, &WizardPage::Button1Click);
    }
    Button2 = addButton(QStringLiteral("Button2"), nextText);
    // As the default button, Next is what Enter triggers.
    Button2->setDefault(true);
    buttons->addSpacing(10);
    Button3 = addButton(QStringLiteral("Button3"), QStringLiteral("Cancel"));
    outer->addLayout(buttons);
    connect(Button2, &QPushButton::clicked, this, &WizardPage::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &WizardPage::Button3Click);
}

void WizardPage::FixSize(int width, int height) {
    setFixedSize(width, height);
}

void WizardPage::Button1Click() {
    // Storing first lets the previous page's SetUp read the values this page just wrote.
    Store();
    if (WizardPage* previous = PreviousPage()) {
        previous->SetUp();
        previous->show();
    }
    // Set just before close() so closeEvent accepts silently; closeEvent clears it again.
    m_leaving = true;
    close();
}

void WizardPage::Button2Click() {
    if (!CanGoNext()) {
        return;
    }
    GoNext();
}

void WizardPage::Button3Click() {
    AskToExit();
}

void WizardPage::GoNext() {
    // Store comes before the next page is created, so its SetUp sees this page's choices.
    Store();
    hide();
    std::unique_ptr<WizardPage> next = CreateNextPage();
    if (next) {
        // With the real host this blocks until the next page is hidden or closed; the unique_ptr
        // then frees it.
        m_context.Host.RunModal(*next);
    }
}

bool WizardPage::AskToExit() {
    if (!m_context.Messages.Ask(this, m_exitCaption, kExitQuestion)) {
        return false;
    }
    // Terminate only asks the event loops to return, so this returns true and the caller still
    // accepts its close.
    m_context.Host.Terminate();
    return true;
}

void WizardPage::PlaceOnScreen() {
    QRect frame = frameGeometry();
    const QWidget* main = m_context.Welcome;
    if (main != nullptr && main != this) {
        // Any page other than the main window is centred on the main window's frame; without a
        // main window or a primary screen, the current position is kept.
        frame.moveCenter(main->frameGeometry().center());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        frame.moveCenter(screen->availableGeometry().center());
    }
    move(frame.topLeft());
}

void WizardPage::showEvent(QShowEvent* event) {
    // Placement happens only on the first show, so a page shown again by Back stays where the user
    // moved it.
    if (!m_placed) {
        m_placed = true;
        PlaceOnScreen();
    }
    QDialog::showEvent(event);
}

void WizardPage::closeEvent(QCloseEvent* event) {
    if (m_leaving) {
        m_leaving = false;
        event->accept();
        return;
    }
    // A No ignores the event, and the window stays open.
    if (AskToExit()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void WizardPage::reject() {
    // Escape asks the same question as Cancel; a Yes ends the program, which closes us.
    AskToExit();
}

} // namespace app
