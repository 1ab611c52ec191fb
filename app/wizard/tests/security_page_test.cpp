/*
 * Checks IsFileEncrypted against a fake primary library, where a marker written into each
 * MarkerPdf file sets how loading turns out. It then drives the security page (TForm4) through
 * single-file and folder checks. Clicking Button4 runs the check: it rewrites Label4 with progress
 * and a result, hides itself, and shows the password choices only when something is encrypted.
 * During a folder survey Harness.Context.Yield is called as the label changes, and one test uses
 * this to record each text. Store copies the chosen radio and the password into Settings, and a
 * later SetUp reads them back while resetting the check.
 */
#include "encryption_probe.h"
#include "security_page.h"
#include "testsupport/corpus.h"
#include "wizard_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

using namespace wizardtest;

TEST(IsFileEncrypted, FollowsTheLoadOutcome) {
    testsupport::TempDir temp;
    struct ProbeCase {
        const char* name;
        std::string bytes; // empty: no file at all
        bool encrypted;
    };
    const ProbeCase cases[] = {
        {"plain", MarkerPdf(4), false},
        {"loads_encrypted", MarkerPdf(4, FakePrimary::kEncrypted), true}, // owner password only
        {"password_rejected", MarkerPdf(4, FakePrimary::kLocked), true},  // user password needed
        {"unreadable", MarkerPdf(4, FakePrimary::kBroken), false},        // 401 is not encryption
        {"missing_file", "", false},
    };
    // The factory returns a new FakePrimary each time it is called.
    const app::PrimaryLibraryFactory factory = [] { return std::make_unique<FakePrimary>(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = temp / (std::string(c.name) + ".pdf");
        // An empty bytes field writes nothing, so the probe meets a missing file and must answer
        // false.
        if (!c.bytes.empty()) {
            testsupport::WriteFileBytes(path, c.bytes);
        }
        EXPECT_EQ(app::IsFileEncrypted(path.string(), factory), c.encrypted);
    }
}

// Controls are fetched by object name. ChoicesShown and ChoicesHidden are separate checks because
// a mix of visible and hidden widgets makes both false.
struct SecurityControls {
    explicit SecurityControls(QWidget& page)
        : Label3(Find<QLabel>(page, "Label3")), Label4(Find<QLabel>(page, "Label4")),
          Label5(Find<QLabel>(page, "Label5")), Check(Find<QPushButton>(page, "Button4")),
          Radio1(Find<QRadioButton>(page, "RadioButton1")),
          Radio2(Find<QRadioButton>(page, "RadioButton2")),
          Radio3(Find<QRadioButton>(page, "RadioButton3")), Edit1(Find<QLineEdit>(page, "Edit1")) {}

    bool ChoicesShown() const {
        return Label5->isVisible() && Radio1->isVisible() && Radio2->isVisible() &&
               Radio3->isVisible() && Edit1->isVisible();
    }
    bool ChoicesHidden() const {
        return !Label5->isVisible() && !Radio1->isVisible() && !Radio2->isVisible() &&
               !Radio3->isVisible() && !Edit1->isVisible();
    }

    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* Check;
    QRadioButton* Radio1;
    QRadioButton* Radio2;
    QRadioButton* Radio3;
    QLineEdit* Edit1;
};

TEST(SecurityPage, SingleEncryptedFileOffersThePasswordChoices) {
    testsupport::TempDir temp;
    const auto file = temp / "secret.pdf";
    testsupport::WriteFileBytes(file, MarkerPdf(4, FakePrimary::kEncrypted));
    Harness harness;
    harness.Settings.SourceFile = file.string();
    harness.Settings.Password = "typed before";
    app::TForm4 page(harness.Context);
    page.show();
    SecurityControls c(page);
    EXPECT_EQ(c.Label3->text(),
              QStringLiteral("To achieve better PDF compression result, you are suggested to "
                             "check the encryption status of your PDF file."));
    EXPECT_EQ(c.Label4->text(), QString::fromStdString(file.string()));
    EXPECT_TRUE(c.ChoicesHidden());
    EXPECT_TRUE(c.Radio2->isChecked()); // the default "each file has its own password"

    Click(page, "Button4");
    // A single file is reported by its base name only.
    EXPECT_EQ(c.Label4->text(), QStringLiteral("secret.pdf is encrypted"));
    EXPECT_TRUE(c.ChoicesShown());
    EXPECT_FALSE(c.Check->isVisible());
    EXPECT_EQ(c.Label5->text(), QStringLiteral("It is highly recommended that you provide the "
                                               "owner password (i.e. master password) for the "
                                               "encrypted PDF file."));
    EXPECT_EQ(c.Radio1->text(), QStringLiteral("I know the password for this PDF file, it's: "));
    EXPECT_EQ(c.Radio2->text(), QStringLiteral("I will tell the password later when it is needed"));
    EXPECT_EQ(c.Radio3->text(),
              QStringLiteral("Skip the password and use the strong conversion algorithm"));
    // The password box stays disabled until RadioButton1 is chosen.
    EXPECT_FALSE(c.Edit1->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(page, "Button1")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(page, "Button2")->isEnabled());

    Click(page, "RadioButton1");
    EXPECT_TRUE(c.Edit1->isEnabled());
    // The box is filled from Settings.Password, so a password stored earlier reappears.
    EXPECT_EQ(c.Edit1->text(), QStringLiteral("typed before"));
    c.Edit1->clear();
    QTest::keyClicks(c.Edit1, QStringLiteral("pw"));
    Click(page, "RadioButton3");
    EXPECT_FALSE(c.Edit1->isEnabled());
    // Button2 stores and moves on, and the typed "pw" is kept even though Skip is chosen.
    Click(page, "Button2");
    EXPECT_EQ(harness.Settings.PasswordChoice, app::PasswordChoice::Skip);
    EXPECT_EQ(harness.Settings.Password, "pw");
    EXPECT_EQ(harness.Host.Opened, std::vector<QString>{QStringLiteral("TForm5")});
}

TEST(SecurityPage, SinglePlainFileShowsOnlyTheResult) {
    testsupport::TempDir temp;
    const auto file = temp / "plain.pdf";
    testsupport::WriteFileBytes(file, MarkerPdf(4));
    Harness harness;
    harness.Settings.SourceFile = file.string();
    app::TForm4 page(harness.Context);
    page.show();
    SecurityControls c(page);
    Click(page, "Button4");
    EXPECT_EQ(c.Label4->text(), QStringLiteral("plain.pdf is not encrypted."));
    EXPECT_TRUE(c.ChoicesHidden());
    EXPECT_FALSE(c.Check->isVisible());
}

// Folder survey: each file is announced, then marked; the summary counts the encrypted ones.
TEST(SecurityPage, FolderSurveyCountsEncryptedFiles) {
    struct FolderCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // relative path, marker
        const char* summary;
    };
    // Two encrypted files give "2 encrypted PDF files found" and one gives the singular "One ...".
    // None gives "No PDF file is encrypted". A Locked file counts as encrypted and a Broken one
    // does not. A folder without PDFs gives the none text.
    const FolderCase cases[] = {
        {"two_encrypted",
         {{"sub/a.pdf", FakePrimary::kEncrypted}, {"b.pdf", FakePrimary::kLocked}, {"c.pdf", ""}},
         "2 encrypted PDF files found"},
        {"exactly_one",
         {{"a.pdf", ""}, {"b.pdf", FakePrimary::kEncrypted}},
         "One encrypted PDF file found"},
        {"none_encrypted",
         {{"a.pdf", ""}, {"broken.pdf", FakePrimary::kBroken}},
         "No PDF file is encrypted"},
        {"no_pdf_files", {}, "No PDF file is encrypted"},
    };
    for (const auto& fc : cases) {
        SCOPED_TRACE(fc.name);
        testsupport::TempDir temp;
        const auto root = temp.Path() / "in";
        std::filesystem::create_directories(root / "sub");
        for (const auto& [relative, marker] : fc.files) {
            testsupport::WriteFileBytes(root / relative, MarkerPdf(4, marker));
        }
        Harness harness;
        harness.Settings.SourceMode = app::SourceMode::Folder;
        harness.Settings.SourceFolder = root.string();
        app::TForm4 page(harness.Context);
        page.show();
        SecurityControls c(page);
        EXPECT_EQ(c.Label3->text(),
                  QStringLiteral("To achieve better PDF conversion or extract result, you are "
                                 "suggested to check the encryption status of your PDF files."));
        EXPECT_EQ(c.Label4->text(), QString::fromStdString(root.string()) + "/*.PDF");

        std::vector<QString> shown;
        // The hook records each distinct label text in order and skips repeats, so the survey's
        // visible steps can be compared.
        harness.Context.Yield = [&] {
            if (shown.empty() || shown.back() != c.Label4->text()) {
                shown.push_back(c.Label4->text());
            }
        };
        Click(page, "Button4");
        EXPECT_EQ(c.Label4->text(), QString::fromLatin1(fc.summary));
        // In this table the none summary starts with 'N', while the others start with a digit or
        // "One".
        const bool anyEncrypted = fc.summary[0] != 'N';
        EXPECT_EQ(c.ChoicesShown(), anyEncrypted);
        EXPECT_EQ(c.ChoicesHidden(), !anyEncrypted);
        if (anyEncrypted) {
            // Folder mode keeps the plural texts.
            EXPECT_EQ(c.Radio1->text(), QStringLiteral("These PDF files share the same password:"));
            EXPECT_TRUE(c.Label5->text().endsWith(QStringLiteral("PDF files.")));
        }
        if (std::string(fc.name) == "two_encrypted") {
            const QString rootText = QString::fromStdString(root.string());
            // Folders are listed first, sub before the root, and then each file is announced and
            // marked. An encrypted file adds " encrypted" after a space, a plain one adds "not
            // encrypted." with no space.
            const std::vector<QString> expected = {
                QStringLiteral("Checking ..."),
                QStringLiteral("Checking ... ") + rootText + "/sub/",
                QStringLiteral("Checking ... ") + rootText + "/",
                "Analyzing " + rootText + "/sub/a.pdf...",
                "Analyzing " + rootText + "/sub/a.pdf... encrypted",
                "Analyzing " + rootText + "/b.pdf...",
                "Analyzing " + rootText + "/b.pdf... encrypted",
                "Analyzing " + rootText + "/c.pdf...",
                "Analyzing " + rootText + "/c.pdf...not encrypted.",
            };
            EXPECT_EQ(shown, expected);
        }
    }
}

TEST(SecurityPage, SetUpAgainHidesTheChoicesAndKeepsTheStoredOnes) {
    testsupport::TempDir temp;
    const auto file = temp / "secret.pdf";
    testsupport::WriteFileBytes(file, MarkerPdf(4, FakePrimary::kEncrypted));
    Harness harness;
    harness.Settings.SourceFile = file.string();
    app::TForm4 page(harness.Context);
    page.show();
    SecurityControls c(page);
    Click(page, "Button4");
    Click(page, "RadioButton1");
    QTest::keyClicks(c.Edit1, QStringLiteral("abc"));
    // Store is called directly to put the choice and password into Settings.
    page.Store();
    EXPECT_EQ(harness.Settings.PasswordChoice, app::PasswordChoice::OneForAll);
    EXPECT_EQ(harness.Settings.Password, "abc");

    harness.Settings.SourceMode = app::SourceMode::Folder;
    harness.Settings.SourceFolder = "/data/in";
    // SetUp after switching to folder mode resets the check but restores the stored choice and
    // password, now with the plural texts.
    page.SetUp();
    EXPECT_TRUE(c.ChoicesHidden());
    EXPECT_TRUE(c.Check->isVisible()); // a fresh check is possible
    EXPECT_TRUE(c.Radio1->isChecked());
    EXPECT_TRUE(c.Edit1->isEnabled());
    EXPECT_EQ(c.Edit1->text(), QStringLiteral("abc"));
    EXPECT_EQ(c.Label4->text(), QStringLiteral("/data/in/*.PDF"));
    EXPECT_EQ(c.Radio1->text(), QStringLiteral("These PDF files share the same password:"));
}

} // namespace
