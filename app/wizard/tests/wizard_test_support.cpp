#include "wizard_test_support.h"

#include "encryption_probe.h"
#include "testsupport/corpus.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>

namespace wizardtest {

bool FakePrompter::Ask(QWidget*, const QString& caption, const QString& text) {
    m_questions.push_back(text);
    m_questionCaptions.push_back(caption);
    return m_answer;
}

void FakePrompter::Inform(QWidget*, const QString&, const QString& text) {
    m_notices.push_back(text);
}

void FakePrompter::ShowError(QWidget*, const QString&, const QString& text) {
    m_errors.push_back(text);
}

std::optional<QString> FakeDialogs::Run(QWidget*, const app::FileDialogRequest& request) {
    Requests.push_back(request);
    if (Answers.empty() || !Answers.front().has_value()) {
        if (!Answers.empty()) {
            Answers.erase(Answers.begin());
        }
        return std::nullopt;
    }
    // A plain QString, not a copied optional: GCC's -O3 flow analysis reports a copied
    // std::optional<QString> as maybe uninitialised.
    QString answer = *Answers.front();
    Answers.erase(Answers.begin());
    return answer;
}

void RecordingHost::RunModal(QDialog& page) {
    Opened.push_back(page.objectName());
    if (OnOpen) {
        OnOpen(page);
    }
}

std::string MarkerPdf(std::size_t padding, const std::string& marker) {
    return "%PDF-1.4\n" + marker + "\n1 0 obj <<>>" + std::string(padding, ' ') + "endobj\n%%EOF\n";
}

Harness::Harness() {
    Context.IsFileEncrypted = [](const std::string& path) {
        return app::IsFileEncrypted(path, [] { return std::make_unique<fakes::FakePrimary>(); });
    };
    Context.CreateLibraries = [] {
        app::Libraries libraries;
        libraries.Primary = std::make_unique<fakes::FakePrimary>();
        return libraries;
    };
}

void Click(QWidget& page, const char* name) {
    auto* button = Find<QAbstractButton>(page, name);
    if (button == nullptr) {
        return;
    }
    // A person can click only what is shown and enabled.
    EXPECT_TRUE(button->isVisible()) << name << " is hidden";
    EXPECT_TRUE(button->isEnabled()) << name << " is disabled";
    // Check boxes and radio buttons react on their indicator and text, not on empty width.
    const bool indicator = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    const QPoint at = indicator ? QPoint(8, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace wizardtest
