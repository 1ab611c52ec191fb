#include "options_page.h"
#include "output_page.h"
#include "progress_page.h"
#include "security_page.h"
#include "source_page.h"
#include "testsupport/corpus.h"
#include "welcome_page.h"
#include "wizard_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>

namespace {

using namespace wizardtest;

// One page of each kind, as start-up creates them.
struct StartPages {
    explicit StartPages(Harness& harness)
        : Welcome(harness.Context, nullptr, [] { return QStringLiteral("/home/user/Documents"); }) {
        harness.Context.Welcome = &Welcome;
        Source = std::make_unique<app::TForm2>(harness.Context);
        harness.Context.Source = Source.get();
        Security = std::make_unique<app::TForm4>(harness.Context);
        harness.Context.Security = Security.get();
        Options = std::make_unique<app::TForm5>(harness.Context);
        harness.Context.Options = Options.get();
        Output = std::make_unique<app::TForm6>(harness.Context);
        harness.Context.Output = Output.get();
        Progress = std::make_unique<app::TForm7>(harness.Context);
        harness.Context.Progress = Progress.get();
    }

    app::TForm1 Welcome;
    std::unique_ptr<app::TForm2> Source;
    std::unique_ptr<app::TForm4> Security;
    std::unique_ptr<app::TForm5> Options;
    std::unique_ptr<app::TForm6> Output;
    std::unique_ptr<app::TForm7> Progress;

    std::vector<QDialog*> All() {
        return {&Welcome,      Source.get(), Security.get(),
                Options.get(), Output.get(), Progress.get()};
    }
};

TEST(Navigation, WelcomeSetsDefaultsWithTheDocumentsFolder) {
    Harness harness;
    harness.Settings.SourceFile = "left over";
    harness.Settings.Algorithm = app::Algorithm::Flate;
    StartPages pages(harness);
    EXPECT_EQ(harness.Settings.OutputLocation, "/home/user/Documents");
    EXPECT_EQ(harness.Settings.SourceFile, "");
    EXPECT_EQ(harness.Settings.Algorithm, app::Algorithm::Extreme);
    EXPECT_EQ(harness.Settings.Level, app::Level::Maximum);
    EXPECT_EQ(harness.Settings.PasswordChoice, app::PasswordChoice::EachFile);
    EXPECT_EQ(harness.Settings.ExistingPolicy, app::ExistingPolicy::Overwrite);
    EXPECT_TRUE(harness.Settings.ShowReport);
    EXPECT_TRUE(harness.Settings.AvoidExpansion);
    EXPECT_TRUE(harness.Prompter.Errors().empty());
}

TEST(Navigation, MissingDocumentsFolderShowsTheErrorAndKeepsTheOtherDefaults) {
    Harness harness;
    app::TForm1 welcome(harness.Context, nullptr, [] { return QString(); });
    EXPECT_EQ(harness.Prompter.Errors(),
              std::vector<QString>{QStringLiteral("Could not determine My Documents path")});
    EXPECT_EQ(harness.Settings.OutputLocation, "");
    // The wizard stays usable: an algorithm and a level are still chosen.
    EXPECT_EQ(harness.Settings.Algorithm, app::Algorithm::Extreme);
    EXPECT_EQ(harness.Settings.Level, app::Level::Maximum);
    EXPECT_THROW(app::GetDocumentsFolder([] { return QString(); }), std::runtime_error);
    EXPECT_EQ(app::GetDocumentsFolder([] { return QStringLiteral("/home/u/Docs/"); }),
              "/home/u/Docs");
}

TEST(Navigation, EveryPageHasTheTitleAFixedSizeAndItsName) {
    Harness harness;
    StartPages pages(harness);
    const char* names[] = {"TForm1", "TForm2", "TForm4", "TForm5", "TForm6", "TForm7"};
    int i = 0;
    for (QDialog* page : pages.All()) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(page->objectName(), QString::fromLatin1(names[i++]));
        EXPECT_EQ(page->windowTitle(), QStringLiteral("VIV Uzeredidiz"));
        EXPECT_EQ(page->minimumSize(), page->maximumSize());
        EXPECT_FALSE(page->isVisible());
    }
}

// Cancel, window close and Escape ask the same question, with each page's caption.
TEST(Navigation, ExitQuestionOnEveryPage) {
    struct PageCase {
        const char* name;
        int index;
        const char* caption;
    };
    const PageCase cases[] = {
        {"welcome", 0, "Orbel VIV Uzeredidiz"}, {"source", 1, "VIV Uzeredidiz"},
        {"security", 2, "DEV Uzuraredu"},       {"options", 3, "VIV Uzeredidiz"},
        {"output", 4, "VIV Uzeredidiz"},        {"progress", 5, "VIV Uzeredidiz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        StartPages pages(harness);
        QDialog* page = pages.All()[static_cast<std::size_t>(c.index)];
        page->show();

        Click(*page, "Button3"); // "No" keeps the page
        QTest::keyClick(page, Qt::Key_Escape);
        page->close();
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(harness.Host.Terminations, 0);
        ASSERT_EQ(harness.Prompter.Questions().size(), 3u);
        for (std::size_t q = 0; q < 3; ++q) {
            EXPECT_EQ(harness.Prompter.Questions()[q],
                      QStringLiteral("Are you sure you want to exit?"));
            EXPECT_EQ(harness.Prompter.QuestionCaptions()[q], QString::fromLatin1(c.caption));
        }

        harness.Prompter.SetAnswer(true); // "Yes" on close ends the program
        page->close();
        EXPECT_FALSE(page->isVisible());
        EXPECT_EQ(harness.Host.Terminations, 1);
    }
}

TEST(Navigation, WelcomeNextHidesItAndOpensTheSourcePage) {
    Harness harness;
    StartPages pages(harness);
    pages.Welcome.show();
    EXPECT_EQ(Find<QPushButton>(pages.Welcome, "Button2")->text(), QStringLiteral("&Next >"));
    Click(pages.Welcome, "Button2");
    EXPECT_EQ(harness.Host.Opened, std::vector<QString>{QStringLiteral("TForm2")});
    EXPECT_FALSE(pages.Welcome.isVisible());
    EXPECT_TRUE(harness.Prompter.Questions().empty());
}

// Walks source -> security -> options -> output -> progress with fresh pages, each set up
// from what the one before stored, then comes back with "< Back" to the start-up pages.
TEST(Navigation, ForwardStoresAndBackRestoresWithoutAsking) {
    Harness harness;
    StartPages pages(harness);
    testsupport::TempDir temp;
    const std::string source = (temp / "in.pdf").string();
    testsupport::WriteFileBytes(source, MarkerPdf(10, FakePrimary::kEncrypted));
    const QString output = QString::fromStdString((temp / "out.pdf").string());

    app::TForm2 sourcePage(harness.Context, &pages.Welcome);
    sourcePage.show();
    QTest::keyClicks(Find<QLineEdit>(sourcePage, "Edit1"), QString::fromStdString(source));

    std::vector<QString> seen;
    harness.Host.OnOpen = [&](QDialog& page) {
        seen.push_back(page.objectName());
        if (page.objectName() == QLatin1String("TForm4")) {
            // Set up from the stored source file; a check offers the password choices.
            EXPECT_EQ(Find<QLabel>(page, "Label4")->text(), QString::fromStdString(source));
            page.show();
            Click(page, "Button4");
            EXPECT_EQ(Find<QLabel>(page, "Label4")->text(), QStringLiteral("in.pdf is encrypted"));
            Click(page, "RadioButton1");
            QTest::keyClicks(Find<QLineEdit>(page, "Edit1"), QStringLiteral("secret"));
            Click(page, "Button2");
        } else if (page.objectName() == QLatin1String("TForm5")) {
            page.show();
            Click(page, "RadioGroup1Item3"); // "Ultra Extreme"
            Click(page, "CheckBox1");        // report off
            Click(page, "Button2");
        } else if (page.objectName() == QLatin1String("TForm6")) {
            page.show();
            auto* edit = Find<QLineEdit>(page, "Edit2");
            edit->clear();
            QTest::keyClicks(edit, output);
            Click(page, "CheckBox1");
            Click(page, "Button2");
        } else if (page.objectName() == QLatin1String("TForm7")) {
            // The last page would start the job; this test stops at its door.
        }
    };
    Click(sourcePage, "Button2");
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("TForm4"), QStringLiteral("TForm5"),
                                          QStringLiteral("TForm6"), QStringLiteral("TForm7")}));
    EXPECT_EQ(harness.Settings.SourceMode, app::SourceMode::File);
    EXPECT_EQ(harness.Settings.SourceFile, source);
    EXPECT_EQ(harness.Settings.PasswordChoice, app::PasswordChoice::OneForAll);
    EXPECT_EQ(harness.Settings.Password, "secret");
    EXPECT_EQ(harness.Settings.Algorithm, app::Algorithm::UltraExtreme);
    EXPECT_FALSE(harness.Settings.ShowReport);
    EXPECT_EQ(harness.Settings.OutputLocation, output.toStdString());
    EXPECT_TRUE(harness.Settings.SuppressPopups);

    // Back from a fresh options page: the start-up security page comes back set up with the
    // stored choice and password; nothing is asked.
    app::TForm5 optionsPage(harness.Context);
    optionsPage.show();
    Click(optionsPage, "RadioGroup1Item1"); // "RunLength", stored on the way back
    Click(optionsPage, "Button1");
    EXPECT_FALSE(optionsPage.isVisible());
    EXPECT_EQ(harness.Settings.Algorithm, app::Algorithm::RunLength);
    ASSERT_TRUE(pages.Security->isVisible());
    EXPECT_TRUE(Find<QRadioButton>(*pages.Security, "RadioButton1")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(*pages.Security, "Edit1")->text(), QStringLiteral("secret"));

    // Back from the security page to the source page, and from there to the welcome page.
    // The choices are hidden until a check; the selection still travels with the page.
    Find<QRadioButton>(*pages.Security, "RadioButton3")->setChecked(true);
    Click(*pages.Security, "Button1");
    EXPECT_FALSE(pages.Security->isVisible());
    ASSERT_TRUE(pages.Source->isVisible());
    EXPECT_EQ(Find<QLineEdit>(*pages.Source, "Edit1")->text(), QString::fromStdString(source));
    Click(*pages.Source, "Button1");
    EXPECT_TRUE(pages.Welcome.isVisible());
    EXPECT_FALSE(pages.Source->isVisible());
    EXPECT_EQ(harness.Settings.PasswordChoice, app::PasswordChoice::Skip);
    EXPECT_TRUE(harness.Prompter.Questions().empty());
    EXPECT_EQ(harness.Host.Terminations, 0);
}

} // namespace

namespace {

// A host that really runs each page modally (QDialog::exec), as the program does.
class ExecHost final : public app::PageHost {
public:
    void RunModal(QDialog& page) override {
        Opened.push_back(page.objectName());
        page.exec();
    }
    void Terminate() override { ++Terminations; }

    std::vector<QString> Opened;
    int Terminations = 0;
};

// Acts on the modal page named `name` once it is up, from a fresh timer so that it also runs
// inside the nested event loops of modal pages.
void WhenModal(const QString& name, std::function<void(QWidget&)> action) {
    QTimer::singleShot(10, [name, action = std::move(action)]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->objectName() == name && modal->isVisible()) {
            action(*modal);
        } else {
            WhenModal(name, std::move(action));
        }
    });
}

// With real modal loops, Next nests a fresh page inside the one before, and Back from deep
// inside unwinds every loop back to the start-up page it shows.
TEST(Navigation, RealModalChainUnwindsOnBack) {
    Harness harness;
    ExecHost host;
    app::WizardContext context{harness.Settings,
                               harness.Prompter,
                               harness.Dialogs,
                               host,
                               harness.Context.IsFileEncrypted,
                               harness.Context.CreateLibraries,
                               {}};
    app::TForm1 welcome(context, nullptr, [] { return QStringLiteral("/home/user/Documents"); });
    context.Welcome = &welcome;
    app::TForm2 source(context);
    context.Source = &source;
    welcome.show();

    bool reachedSecurity = false;
    WhenModal(QStringLiteral("TForm2"), [&](QWidget& page) {
        QTest::keyClicks(Find<QLineEdit>(page, "Edit1"), QStringLiteral("/data/in.pdf"));
        WhenModal(QStringLiteral("TForm4"), [&](QWidget& security) {
            reachedSecurity = true;
            Click(security, "Button1"); // Back to the start-up source page
        });
        Click(page, "Button2");
    });
    Click(welcome, "Button2"); // returns once every modal loop has ended

    EXPECT_TRUE(reachedSecurity);
    EXPECT_EQ(host.Opened,
              (std::vector<QString>{QStringLiteral("TForm2"), QStringLiteral("TForm4")}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(welcome.isVisible());
    ASSERT_TRUE(source.isVisible());
    EXPECT_EQ(Find<QLineEdit>(source, "Edit1")->text(), QStringLiteral("/data/in.pdf"));
    EXPECT_EQ(host.Terminations, 0);
    EXPECT_TRUE(harness.Prompter.Questions().empty());
}

} // namespace
