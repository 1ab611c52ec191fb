// Pictures of every page for docs/screenshots. Runs only when UZ_SCREENSHOT_DIR names the
// folder to write them to:
//   UZ_SCREENSHOT_DIR=docs/screenshots build/bin/app_wizard_tests --gtest_filter='Screenshots.*'

#include "options_page.h"
#include "output_page.h"
#include "progress_page.h"
#include "security_page.h"
#include "source_page.h"
#include "testsupport/corpus.h"
#include "welcome_page.h"
#include "wizard_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

namespace {

using namespace wizardtest;
namespace fs = std::filesystem;

class Screenshots : public testing::Test {
protected:
    // Skips unless the target folder is named. Otherwise builds a Documents tree with two plain
    // and two encrypted PDFs on two levels, so the security and progress pages have real work to
    // picture.
    void SetUp() override {
        const QString dir = qEnvironmentVariable("UZ_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            GTEST_SKIP() << "set UZ_SCREENSHOT_DIR to write the page pictures";
        }
        m_dir = dir;
        m_documents = m_temp.Path() / "Documents";
        fs::create_directories(m_documents / "Reports" / "2024");
        fs::create_directories(m_documents / "Compressed");
        testsupport::WriteFileBytes(m_documents / "Reports" / "2024" / "annual-report.pdf",
                                    MarkerPdf(4000));
        testsupport::WriteFileBytes(m_documents / "Reports" / "2024" / "budget.pdf",
                                    MarkerPdf(2500, FakePrimary::kEncrypted));
        testsupport::WriteFileBytes(m_documents / "Reports" / "minutes.pdf", MarkerPdf(900));
        testsupport::WriteFileBytes(m_documents / "Reports" / "contract.pdf",
                                    MarkerPdf(1200, FakePrimary::kEncrypted));
    }

    // Shows the page and pumps events once so its layout and texts settle before grab. The
    // picture's path joins the target folder and the name with '/'.
    void Save(QWidget& page, const char* name) {
        page.show();
        QCoreApplication::processEvents();
        const QString path = m_dir + QLatin1Char('/') + QString::fromLatin1(name);
        EXPECT_TRUE(page.grab().save(path)) << path.toStdString();
    }

    std::string Reports() const { return (m_documents / "Reports").string(); }

    QString m_dir;
    testsupport::TempDir m_temp;
    fs::path m_documents;
};

TEST_F(Screenshots, EveryPage) {
    Harness harness;
    app::TForm1 welcome(harness.Context, nullptr,
                        [this] { return QString::fromStdString(m_documents.string()); });
    Save(welcome, "welcome.png");

    harness.Settings.SourceMode = app::SourceMode::Folder;
    app::TForm2 source(harness.Context);
    harness.Dialogs.Answers = {QString::fromStdString(Reports())};
    source.show();
    // The browse answers with the Reports folder. Store then copies the page's fields into
    // Settings for the pages that follow.
    Click(source, "Edit2Browse");
    Save(source, "source.png");
    source.Store();

    app::TForm4 security(harness.Context);
    security.show();
    Click(security, "Button4");
    Save(security, "security.png");

    // Single-file mode retitles the choices after a check.
    {
        // Settings is copied and restored so this single-file detour leaves folder mode in place
        // for the later pages.
        app::JobSettings folderSettings = harness.Settings;
        harness.Settings.SourceMode = app::SourceMode::File;
        harness.Settings.SourceFile = (m_documents / "Reports" / "contract.pdf").string();
        app::TForm4 single(harness.Context);
        single.show();
        Click(single, "Button4");
        Save(single, "security-single.png");
        harness.Settings = folderSettings;
    }

    // Flate is set only for the options picture, and Extreme is restored before the progress job
    // runs.
    harness.Settings.Algorithm = app::Algorithm::Flate;
    app::TForm5 options(harness.Context);
    Save(options, "options.png");
    harness.Settings.Algorithm = app::Algorithm::Extreme;

    harness.Settings.OutputLocation = (m_documents / "Compressed").string();
    app::TForm6 output(harness.Context);
    Save(output, "output.png");

    app::TForm7 progress(harness.Context);
    progress.show();
    auto* status = Find<QLabel>(progress, "Label3");
    // The progress picture is taken only after the job has finished writing into Compressed.
    EXPECT_EVENTUALLY(status->text() == QStringLiteral("Completed."));
    Save(progress, "progress.png");
}

} // namespace
