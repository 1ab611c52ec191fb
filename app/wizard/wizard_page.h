#pragma once

#include "wizard_context.h"

#include <QDialog>
#include <QRadioButton>
#include <QString>

#include <array>
#include <memory>
#include <utility>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace app {

inline const QString kApplicationTitle = QStringLiteral("VIV Uzeredidiz");
inline const QString kExitQuestion = QStringLiteral("Are you sure you want to exit?");

// What every page of the wizard shares: the application title as caption, a fixed size,
// the white title band, the "< Back", "Next >", "Cancel" row, and the exit question on
// Cancel, Escape and window close. Back leaves silently; Next hands over to a fresh
// instance of the next page, shown modally through the context's PageHost.
class WizardPage : public QDialog {
    Q_OBJECT

public:
    // Fixed size of the pages with a title band.
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 420;

    // `formName` becomes the object name (TForm2, ...); `exitCaption` is the caption of the
    // exit question.
    WizardPage(WizardContext& context, const QString& formName, const QString& exitCaption,
               QWidget* parent);

    // Loads the controls from the job settings (on creation and when Back leads here).
    virtual void SetUp() {}
    // Writes the controls back into the job settings (on Next and Back).
    virtual void Store() {}

public slots:
    void Button1Click();         // "< Back"
    void Button2Click();         // "Next >"
    virtual void Button3Click(); // "Cancel"

protected:
    // Builds the title band, the body area and the button row; derived pages fill Body().
    void BuildFrame(const QString& title, const QString& subtitle);
    QVBoxLayout* Body() const { return m_body; }
    // A separator line and the button row: "< Back" (when `withBack`), Next, "Cancel".
    void AddButtonRow(QVBoxLayout* outer, const QString& nextText, bool withBack);

    // Page checks before Next stores; false keeps the page.
    virtual bool CanGoNext() { return true; }
    // A fresh instance of the next page, owned by this page; null when there is none.
    virtual std::unique_ptr<WizardPage> CreateNextPage() { return nullptr; }
    // The start-up instance that Back returns to; null when there is none.
    virtual WizardPage* PreviousPage() const { return nullptr; }

    // Stores, hides this page and runs the next page modally; frees it when it closes.
    void GoNext();
    // Asks the exit question; Yes ends the application. Returns the answer.
    bool AskToExit();
    // Centres the page: on the screen for the main window, on the main window otherwise.
    void PlaceOnScreen();
    // Lets pending events run through the context's yield.
    void YieldToEvents();
    // Answers resize requests with the current size.
    void FixSize(int width, int height);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape behaves like Cancel

    WizardContext& m_context;
    JobSettings& m_settings;
    QString m_exitCaption;
    bool m_leaving = false; // set by Back: the close that follows asks nothing
    bool m_placed = false;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

private:
    QVBoxLayout* m_body = nullptr;
};

// A group of three radio buttons, each with the setting's value it stands for.
template <typename Choice> using ChoiceButtons = std::array<std::pair<QRadioButton*, Choice>, 3>;

// Checks the button that stands for `choice`; a choice no button stands for checks none.
template <typename Choice> void SelectChoice(const ChoiceButtons<Choice>& buttons, Choice choice) {
    for (const auto& [button, value] : buttons) {
        if (value == choice) {
            button->setChecked(true);
        }
    }
}

// The value of the checked button, or `unchanged` when none is checked.
template <typename Choice>
Choice CheckedChoice(const ChoiceButtons<Choice>& buttons, Choice unchanged) {
    for (const auto& [button, value] : buttons) {
        if (button->isChecked()) {
            return value;
        }
    }
    return unchanged;
}

} // namespace app
