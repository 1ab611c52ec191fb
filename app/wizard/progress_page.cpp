/*
 * Builds the progress page, which runs the conversion job and shows what the JobEngine reports
 * through the JobView methods. The constructor lays out a status label and overall bar, a batch
 * label and bar shown only for folder sources, and a hidden report memo. It then makes the engine
 * over m_settings with this page as its view. Showing the page starts Timer1, and its first tick
 * runs the job once. JobCompleted turns the third button into "Finish", and Finished() reads that
 * text to decide whether Button3 or a close terminates the host or asks to stop.
 */
#include "progress_page.h"

#include "app/job/job_engine.h"
#include "prompter.h"
#include "scan_list.h"
#include "wrap_label.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app {
namespace {

const QString kFinish = QStringLiteral("Finish");

QProgressBar* ProgressBar(const QString& name, int position, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, 100);
    // Bars run from 0 to 100; the given position is shown until the engine sets its own.
    bar->setValue(position);
    return bar;
}

} // namespace

TForm7::TForm7(WizardContext& context, QWidget* parent)
    : WizardPage(context, QStringLiteral("TForm7"), kApplicationTitle, parent) {
    const bool folder = m_settings.SourceMode == SourceMode::Folder;
    BuildFrame(QStringLiteral("Compression In Progress"),
               folder ? QStringLiteral("Compress your PDF files")
                      : QStringLiteral("Compress your PDF file"));

    Label3 = new WrapLabel(QStringLiteral("Label3"),
                           QStringLiteral("Verifying your preferences..."), this);
    AdvProgress1 = ProgressBar(QStringLiteral("AdvProgress1"), 30, this);
    Label4 = new WrapLabel(QStringLiteral("Label4"),
                           QStringLiteral("Preparing batch conversion..."), this);
    AdvProgress2 = ProgressBar(QStringLiteral("AdvProgress2"), 20, this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    lstScan = new ScanList(this);

    Body()->addWidget(Label3);
    Body()->addWidget(AdvProgress1);
    Body()->addSpacing(6);
    Body()->addWidget(Label4);
    Body()->addWidget(AdvProgress2);
    Body()->addSpacing(6);
    Body()->addWidget(Memo1, 1);
    Body()->addStretch(0);

    Label4->setVisible(folder);
    AdvProgress2->setVisible(folder);
    Memo1->hide();
    // Only the third button stays, as Cancel and later Finish; nothing on this page shows the
    // first two again.
    Button1->hide();
    Button2->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kStartDelayMs);
    connect(Timer1, &QTimer::timeout, this, &TForm7::Timer1Timer);

    // The engine is created here but runs only on Timer1's first tick.
    m_engine = std::make_unique<JobEngine>(m_settings, *this, m_context.CreateLibraries());
}

TForm7::~TForm7() = default;

void TForm7::showEvent(QShowEvent* event) {
    WizardPage::showEvent(event);
    // m_jobStarted keeps a later show from restarting the timer once the job has begun.
    if (!m_jobStarted) {
        Timer1->start();
    }
}

void TForm7::Timer1Timer() {
    // Stopping first makes the interval fire only once; the m_jobStarted check also covers a tick
    // already queued.
    Timer1->stop();
    if (m_jobStarted) {
        return;
    }
    m_jobStarted = true;
    Memo1->clear();
    // Every error ends here: the engine's hook has already recovered what it can, and the
    // user sees only the program's own boxes, so the page stays as the error left it.
    try {
        // Run keeps this slot busy until the job ends; other events are processed only when the
        // engine calls Yield.
        m_engine->Run();
    } catch (...) {
    }
}

void TForm7::SetStatusText(const std::string& text) {
    Label3->setText(QString::fromStdString(text));
}

void TForm7::SetBatchText(const std::string& text) {
    Label4->setText(QString::fromStdString(text));
    // repaint draws the new text at once instead of waiting for the event loop.
    if (Label4->isVisible()) {
        Label4->repaint();
    }
}

void TForm7::SetBatchVisible(bool visible) {
    Label4->setVisible(visible);
    AdvProgress2->setVisible(visible);
}

void TForm7::SetOverallPosition(int position) {
    AdvProgress1->setValue(position);
}

void TForm7::SetFilePosition(int position) {
    AdvProgress2->setValue(position);
}

void TForm7::AddReportLine(const std::string& line) {
    Memo1->appendPlainText(QString::fromStdString(line));
}

void TForm7::Yield() {
    YieldToEvents();
}

bool TForm7::AskOverwrite(const std::string& caption, const std::string& text) {
    return m_context.Messages.Ask(this, QString::fromStdString(caption),
                                  QString::fromStdString(text));
}

void TForm7::JobCompleted() {
    // This text is the completion marker that Finished() reads.
    Button3->setText(kFinish);
    Label4->clear();
    Label4->hide();
    // The memo is shown only when ShowReport is set; AddReportLine fills it either way.
    if (m_settings.ShowReport) {
        Memo1->show();
    }
}

bool TForm7::StopRequested() const {
    return m_engine->StopRequested();
}

bool TForm7::Finished() const {
    return Button3->text() == kFinish;
}

void TForm7::Button3Click() {
    if (Finished()) {
        Button3->setEnabled(false);
        // Disabling first keeps a second click from repeating Terminate.
        m_context.Host.Terminate();
        return;
    }
    // The stop request comes first: even a "No" ends the batch after the file in work.
    m_engine->RequestStop();
    AskToExit();
}

void TForm7::closeEvent(QCloseEvent* event) {
    if (Finished()) {
        m_context.Host.Terminate();
        event->accept();
        return;
    }
    // Unlike Button3Click, the stop is requested only after the user agrees; a refused close
    // leaves the job running.
    if (AskToExit()) {
        // The file in work finishes; no further file starts.
        m_engine->RequestStop();
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm7::reject() {
    // Rejecting the dialog goes through closeEvent, so it gets the same confirm-and-stop handling.
    close();
}

} // namespace app
