/*
 * Implements the Prompter interface with QMessageBox's static boxes.
 */
#include "prompter.h"

#include <QMessageBox>

namespace app {

bool MessageBoxPrompter::Ask(QWidget* owner, const QString& caption, const QString& text) {
    // No is the default button, so pressing Enter, or any answer other than Yes, gives false.
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void MessageBoxPrompter::Inform(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox::information(owner, caption, text);
}

void MessageBoxPrompter::ShowError(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox::critical(owner, caption, text);
}

} // namespace app
