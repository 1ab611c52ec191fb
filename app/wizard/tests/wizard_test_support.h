#pragma once

#include "app/job/job_settings.h"
#include "fake_libraries.h"
#include "file_dialogs.h"
#include "prompter.h"
#include "wizard_context.h"

#include <QDialog>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wizardtest {

using fakes::FakePrimary;

// How long a visible result may take to appear; QTest::qWaitFor returns as soon as it does.
constexpr int kWaitMs = 20000;

// The QTRY_ idea for GoogleTest: spins the event loop until the condition holds.
#define EXPECT_EVENTUALLY(condition)                                                               \
    EXPECT_TRUE(                                                                                   \
        QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ::wizardtest::kWaitMs))      \
        << "never became true: " #condition

// Answers every question with a fixed answer and records every box.
class FakePrompter final : public app::Prompter {
public:
    explicit FakePrompter(bool answer = false) : m_answer(answer) {}

    bool Ask(QWidget* owner, const QString& caption, const QString& text) override;
    void Inform(QWidget* owner, const QString& caption, const QString& text) override;
    void ShowError(QWidget* owner, const QString& caption, const QString& text) override;

    void SetAnswer(bool answer) { m_answer = answer; }
    const std::vector<QString>& Questions() const { return m_questions; }
    const std::vector<QString>& QuestionCaptions() const { return m_questionCaptions; }
    const std::vector<QString>& Notices() const { return m_notices; }
    const std::vector<QString>& Errors() const { return m_errors; }

private:
    bool m_answer;
    std::vector<QString> m_questions;
    std::vector<QString> m_questionCaptions;
    std::vector<QString> m_notices;
    std::vector<QString> m_errors;
};

// Records each dialog request and answers with the next queued answer (nullopt = Cancel).
class FakeDialogs final : public app::DialogRunner {
public:
    std::optional<QString> Run(QWidget* owner, const app::FileDialogRequest& request) override;

    std::vector<app::FileDialogRequest> Requests;
    std::vector<std::optional<QString>> Answers;
};

// Records which page would open modally, lets a test act on it, and counts terminations.
class RecordingHost final : public app::PageHost {
public:
    void RunModal(QDialog& page) override;
    void Terminate() override { ++Terminations; }

    std::vector<QString> Opened;
    std::function<void(QDialog&)> OnOpen;
    int Terminations = 0;
};

// A PDF-looking file padded with `padding` spaces, optionally carrying one of the primary
// fake's markers (fakes::FakePrimary::kEncrypted and the others).
std::string MarkerPdf(std::size_t padding, const std::string& marker = {});

// Everything a page needs, with fakes.
struct Harness {
    app::JobSettings Settings;
    FakePrompter Prompter;
    FakeDialogs Dialogs;
    RecordingHost Host;
    app::WizardContext Context{Settings, Prompter, Dialogs, Host, {}, {}, {}};

    Harness();
};

// The child control `name` of `page`; fails the test when it is missing.
template <class T> T* Find(QWidget& page, const char* name) {
    T* child = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << "no control named " << name;
    return child;
}

void Click(QWidget& page, const char* name);

} // namespace wizardtest
