#pragma once

#include <QString>

class QWidget;

namespace app {

// Every message box the wizard shows goes through this interface, so tests can answer the
// questions without a modal loop. `owner` is the page the box belongs to (may be null).
class Prompter {
public:
    virtual ~Prompter() = default;

    // A Yes/No question; true when the user answers "Yes".
    virtual bool Ask(QWidget* owner, const QString& caption, const QString& text) = 0;
    // A notice with an OK button.
    virtual void Inform(QWidget* owner, const QString& caption, const QString& text) = 0;
    // The standard error box for an error that stops an action.
    virtual void ShowError(QWidget* owner, const QString& caption, const QString& text) = 0;
};

// The real boxes: QMessageBox, modal to its owner.
class MessageBoxPrompter final : public Prompter {
public:
    bool Ask(QWidget* owner, const QString& caption, const QString& text) override;
    void Inform(QWidget* owner, const QString& caption, const QString& text) override;
    void ShowError(QWidget* owner, const QString& caption, const QString& text) override;
};

} // namespace app
