#pragma once

#include "app/job/job_view.h"
#include "wizard_page.h"

#include <memory>
#include <string>

class QPlainTextEdit;
class QProgressBar;
class QTimer;

namespace app {

class JobEngine;
class ScanList;

// Progress page: runs the job on the first tick of Timer1 after it is shown, shows the
// engine's texts, positions and report lines, and ends in "Completed." with "Finish".
class TForm7 final : public WizardPage, public JobView {
    Q_OBJECT

public:
    // Interval of Timer1, the delay between showing the page and starting the job.
    static constexpr int kStartDelayMs = 1000;

    explicit TForm7(WizardContext& context, QWidget* parent = nullptr);
    ~TForm7() override;

    // JobView: the engine's output goes straight to the controls.
    void SetStatusText(const std::string& text) override;
    void SetBatchText(const std::string& text) override;
    void SetBatchVisible(bool visible) override;
    void SetOverallPosition(int position) override;
    void SetFilePosition(int position) override;
    void AddReportLine(const std::string& line) override;
    void Yield() override;
    bool AskOverwrite(const std::string& caption, const std::string& text) override;
    void JobCompleted() override;

    bool StopRequested() const;

public slots:
    void Timer1Timer();
    void Button3Click() override; // "Cancel", later "Finish"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool Finished() const;

    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QProgressBar* AdvProgress1 = nullptr;
    QProgressBar* AdvProgress2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    ScanList* lstScan = nullptr;
    QTimer* Timer1 = nullptr;
    std::unique_ptr<JobEngine> m_engine;
    bool m_jobStarted = false;
};

} // namespace app
