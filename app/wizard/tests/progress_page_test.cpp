/*
 * Runs the progress page (TForm7) on folder and single-file jobs built from MarkerPdf files and a
 * fake engine. Each test checks labels, bars, buttons, the report memo and the files written.
 * Showing the page starts Timer1 and the job. Tests then wait with EXPECT_EVENTUALLY until the
 * status in Label3 reaches its final text. The job calls Harness.Context.Yield while it runs, so a
 * test can replace the hook to act mid-job, but the hook must keep pumping events. Button3 reads
 * Cancel during work and Finish at the end, and both paths can end the program through
 * Host.Terminations.
 */
#include "progress_page.h"
#include "testsupport/corpus.h"
#include "wizard_test_support.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace wizardtest;
namespace fs = std::filesystem;

// Looks each control up once by object name so tests read them as fields. The pointers belong to
// the page and are valid only while it lives.
struct ProgressControls {
    explicit ProgressControls(QWidget& page)
        : Label2(Find<QLabel>(page, "Label2")), Label3(Find<QLabel>(page, "Label3")),
          Label4(Find<QLabel>(page, "Label4")), Overall(Find<QProgressBar>(page, "AdvProgress1")),
          File(Find<QProgressBar>(page, "AdvProgress2")), Memo(Find<QPlainTextEdit>(page, "Memo1")),
          Button1(Find<QPushButton>(page, "Button1")), Button2(Find<QPushButton>(page, "Button2")),
          Button3(Find<QPushButton>(page, "Button3")), Timer(Find<QTimer>(page, "Timer1")) {}

    QStringList ReportLines() const {
        // SkipEmptyParts drops the blank piece a trailing newline leaves, so the list size equals
        // the number of report entries.
        return Memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QProgressBar* Overall;
    QProgressBar* File;
    QPlainTextEdit* Memo;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QTimer* Timer;
};

// A source folder "in" with a subfolder, and an empty output folder "out".
struct FolderJob {
    // Temp is constructed before this body runs, so its path is usable here. Files go below "in",
    // and "sub" exists even when no file is placed in it.
    FolderJob(Harness& harness, const std::vector<std::pair<std::string, std::string>>& files) {
        fs::create_directories(Temp.Path() / "in" / "sub");
        fs::create_directories(Temp.Path() / "out");
        for (const auto& [relative, bytes] : files) {
            testsupport::WriteFileBytes(Temp.Path() / "in" / relative, bytes);
        }
        harness.Settings.SourceMode = app::SourceMode::Folder;
        harness.Settings.SourceFolder = (Temp.Path() / "in").string();
        harness.Settings.OutputLocation = (Temp.Path() / "out").string();
        harness.Settings.Algorithm = app::Algorithm::Extreme;
    }
    fs::path Out(const std::string& name) const { return Temp.Path() / "out" / name; }

    testsupport::TempDir Temp;
};

TEST(ProgressPage, InitialStateByMode) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder);
        Harness harness;
        harness.Settings.SourceMode = folder ? app::SourceMode::Folder : app::SourceMode::File;
        app::TForm7 page(harness.Context);
        ProgressControls c(page);
        EXPECT_EQ(Find<QLabel>(page, "Label1")->text(), QStringLiteral("Compression In Progress"));
        EXPECT_EQ(c.Label2->text(), folder ? QStringLiteral("Compress your PDF files")
                                           : QStringLiteral("Compress your PDF file"));
        EXPECT_EQ(c.Label3->text(), QStringLiteral("Verifying your preferences..."));
        EXPECT_EQ(c.Label4->text(), QStringLiteral("Preparing batch conversion..."));
        EXPECT_EQ(c.Overall->value(), 30);
        EXPECT_EQ(c.File->value(), 20);
        // isVisibleTo is used because the page is never shown in this test. The file label and
        // file bar belong to folder mode only.
        EXPECT_EQ(c.Label4->isVisibleTo(&page), folder);
        EXPECT_EQ(c.File->isVisibleTo(&page), folder);
        EXPECT_FALSE(c.Memo->isVisibleTo(&page));
        EXPECT_FALSE(c.Button1->isVisibleTo(&page));
        EXPECT_FALSE(c.Button2->isVisibleTo(&page));
        EXPECT_EQ(c.Button3->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(c.Timer->interval(), 1000);
        EXPECT_FALSE(c.Timer->isActive()); // enabled when the page is shown
        EXPECT_FALSE(page.StopRequested());
    }
}

TEST(ProgressPage, FolderJobRunsToCompletedWithItsReport) {
    Harness harness;
    FolderJob job(harness, {{"sub/a.pdf", MarkerPdf(1000)},
                            {"b.pdf", MarkerPdf(500)},
                            {"c.pdf", MarkerPdf(4, FakePrimary::kEncrypted)}});
    app::TForm7 page(harness.Context);
    ProgressControls c(page);
    page.show();
    EXPECT_TRUE(c.Timer->isActive());
    // The job advances through the event loop, so the test waits for the final status instead of
    // checking at once.
    EXPECT_EVENTUALLY(c.Label3->text() == QStringLiteral("Completed."));

    EXPECT_EQ(c.Button3->text(), QStringLiteral("Finish"));
    EXPECT_FALSE(c.Label4->isVisible());
    EXPECT_TRUE(c.Label4->text().isEmpty());
    EXPECT_EQ(c.Overall->value(), 100);
    EXPECT_EQ(c.File->value(), 100);
    EXPECT_FALSE(c.Timer->isActive());
    ASSERT_TRUE(c.Memo->isVisible());
    // Each line gives the name, input size, output size and saved share. The fake keeps the first
    // half, so 1035 bytes become 517, and 518/1035 is 50.05%; 535 bytes become 267, and 268/535 is
    // 50.09%. Names are printed without their subfolder, and sub/a.pdf comes before b.pdf.
    EXPECT_EQ(c.ReportLines(), (QStringList{
                                   QStringLiteral("a.pdf 1035==>517 bytes [50.05%]"),
                                   QStringLiteral("b.pdf 535==>267 bytes [50.09%]"),
                                   QStringLiteral("c.pdf 49==>49 bytes [0.00%]"), // passed through
                               }));
    EXPECT_EQ(testsupport::ReadFileBytes(job.Out("a.pdf")), fakes::FirstHalf(MarkerPdf(1000)));
    EXPECT_EQ(testsupport::ReadFileBytes(job.Out("c.pdf")), MarkerPdf(4, FakePrimary::kEncrypted));
    EXPECT_TRUE(harness.Prompter.Questions().empty());

    Click(page, "Button3"); // "Finish" ends the program at once
    EXPECT_EQ(harness.Host.Terminations, 1);
    // After the click Finish is disabled, and no confirmation question is asked.
    EXPECT_FALSE(c.Button3->isEnabled());
    EXPECT_TRUE(harness.Prompter.Questions().empty());
}

TEST(ProgressPage, SingleFileWithoutReportKeepsTheMemoHidden) {
    Harness harness;
    testsupport::TempDir temp;
    testsupport::WriteFileBytes(temp / "one.pdf", MarkerPdf(300));
    harness.Settings.SourceFile = (temp / "one.pdf").string();
    // The "deeper" folder does not exist yet, and the job is expected to create it.
    harness.Settings.OutputLocation = (temp / "deeper" / "out.pdf").string();
    harness.Settings.ShowReport = false;
    app::TForm7 page(harness.Context);
    ProgressControls c(page);
    page.show();
    EXPECT_EVENTUALLY(c.Button3->text() == QStringLiteral("Finish"));
    EXPECT_EQ(c.Label3->text(), QStringLiteral("Completed."));
    EXPECT_FALSE(c.Memo->isVisible());
    // The memo stays hidden but still holds the line: 335 bytes become 167, and 168/335 is 50.15%.
    EXPECT_EQ(c.ReportLines(), QStringList{QStringLiteral("out.pdf 335==>167 bytes [50.15%]")});
    EXPECT_EQ(testsupport::ReadFileBytes(temp / "deeper" / "out.pdf"),
              fakes::FirstHalf(MarkerPdf(300)));

    // Closing the finished page ends the program without a question.
    page.close();
    EXPECT_EQ(harness.Host.Terminations, 1);
    EXPECT_TRUE(harness.Prompter.Questions().empty());
}

// Cancel while the first file is in work: the stop request comes first, so "No" still ends
// the batch after that file, and the page reaches its completed state.
TEST(ProgressPage, CancelAnsweredNoFinishesAfterTheCurrentFile) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "Yes" : "No");
        Harness harness;
        harness.Prompter.SetAnswer(answer);
        FolderJob job(
            harness,
            {{"a.pdf", MarkerPdf(100)}, {"b.pdf", MarkerPdf(100)}, {"c.pdf", MarkerPdf(100)}});
        app::TForm7 page(harness.Context);
        ProgressControls c(page);
        bool clicked = false;
        // The hook clicks Cancel once, while the first file is announced, and always pumps events
        // so the job keeps advancing.
        harness.Context.Yield = [&] {
            if (!clicked && c.Label4->text().startsWith(QStringLiteral("Compressing a.pdf"))) {
                clicked = true;
                EXPECT_EQ(c.Label4->text(), QStringLiteral("Compressing a.pdf [ 1 / 3 ] ..."));
                Click(page, "Button3");
            }
            QCoreApplication::processEvents();
        };
        page.show();
        EXPECT_EVENTUALLY(c.Label3->text() == QStringLiteral("Completed."));
        EXPECT_TRUE(clicked);
        EXPECT_TRUE(page.StopRequested());
        EXPECT_EQ(harness.Prompter.Questions(),
                  std::vector<QString>{QStringLiteral("Are you sure you want to exit?")});
        EXPECT_EQ(harness.Prompter.QuestionCaptions(),
                  std::vector<QString>{QStringLiteral("VIV Uzeredidiz")});
        // Whatever the answer, only a.pdf is reported and written.
        EXPECT_EQ(c.ReportLines().size(), 1);
        EXPECT_TRUE(fs::exists(job.Out("a.pdf")));
        EXPECT_FALSE(fs::exists(job.Out("b.pdf")));
        EXPECT_EQ(c.Button3->text(), QStringLiteral("Finish"));
        // Yes ends the program; No only leaves the page in its finished state.
        EXPECT_EQ(harness.Host.Terminations, answer ? 1 : 0);
    }
}

// An error the engine's hook does not take leaves the page as the error found it; nothing
// reaches Qt and no box is shown.
TEST(ProgressPage, ErrorInASingleFileJobStopsSilently) {
    Harness harness;
    testsupport::TempDir temp;
    testsupport::WriteFileBytes(temp / "boom.pdf", MarkerPdf(10, FakePrimary::kThrow));
    harness.Settings.SourceFile = (temp / "boom.pdf").string();
    harness.Settings.OutputLocation = (temp / "out.pdf").string();
    app::TForm7 page(harness.Context);
    ProgressControls c(page);
    page.show();
    // The test waits until the status stays at the engine start-up text with the timer stopped.
    EXPECT_EVENTUALLY(c.Label3->text() == QStringLiteral("Intializing compression engine ...") &&
                      !c.Timer->isActive());
    EXPECT_EQ(c.Button3->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(c.Memo->isVisible());
    EXPECT_TRUE(harness.Prompter.Errors().empty());
    EXPECT_FALSE(fs::exists(temp / "out.pdf"));
}

// In a folder job an out-of-memory failure of one file is taken by the hook: that file is
// copied unchanged and the batch goes on with the next.
TEST(ProgressPage, FolderJobRecoversFromAnEngineFailure) {
    Harness harness;
    FolderJob job(harness, {{"a.pdf", MarkerPdf(100)},
                            {"b.pdf", MarkerPdf(100, FakePrimary::kThrow)},
                            {"c.pdf", MarkerPdf(100)}});
    app::TForm7 page(harness.Context);
    ProgressControls c(page);
    page.show();
    EXPECT_EVENTUALLY(c.Label3->text() == QStringLiteral("Completed."));
    // The failing file is copied byte for byte and left out of the report, so only two lines
    // remain.
    EXPECT_EQ(testsupport::ReadFileBytes(job.Out("b.pdf")), MarkerPdf(100, FakePrimary::kThrow));
    EXPECT_TRUE(fs::exists(job.Out("c.pdf")));
    const QStringList lines = c.ReportLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("a.pdf ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("c.pdf ")));
}

} // namespace
