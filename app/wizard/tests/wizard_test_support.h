#pragma once

#include "app/job/job_settings.h"
#include "app/job/libraries.h"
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

// A primary library that reads marker text in the file instead of PDF syntax:
// "%ENCRYPTED" loads as an encrypted document, "%NEEDS-PASSWORD" fails with 404, "%BROKEN"
// fails with 401, "%THROW" raises std::bad_alloc on load. Saving writes the loaded bytes with
// every run of spaces folded into one, so padded files get smaller.
class MarkerPrimaryLibrary final : public app::PrimaryLibrary {
public:
    int LoadFromFile(const std::string& path, const std::string& password) override;
    int LastErrorCode() const override { return m_lastError; }
    int EncryptionState() const override { return m_encrypted ? 1 : 0; }
    int CompressContent() override { return m_loaded.empty() ? 0 : 1; }
    int SetOptionA(int) override { return 1; }
    int SetOptionB(int) override { return 1; }
    int SaveToFile(const std::string& path) override;
    // The compact form of a file is its squeezed bytes too.
    int WriteCompact(const std::string& source, const std::string& output, app::Effort,
                     bool) override;
    void ReleaseDocument() override {}
    // Every candidate reads back as its source.
    app::ReadBackResult VerifyCandidate(const std::string&, const std::string&,
                                        app::ReadBackScope) override {
        return {true, {}};
    }
    // Marker files carry no signature and claim no standard.
    app::DocumentClaims ReadClaims(const std::string&) override {
        app::DocumentClaims claims;
        claims.Readable = true;
        return claims;
    }

private:
    std::string m_loaded;
    bool m_encrypted = false;
    int m_lastError = 0;
};

// A PDF-looking file padded with `padding` spaces, optionally carrying a marker.
std::string MarkerPdf(std::size_t padding, const std::string& marker = {});
// What MarkerPrimaryLibrary writes for `bytes`.
std::string Squeezed(const std::string& bytes);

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
