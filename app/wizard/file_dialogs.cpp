/*
 * Turns a FileDialogRequest into one modal run of Qt's non-native QFileDialog. The kind sets the
 * file mode and accept mode, empty strings leave Qt's defaults in place, and the placement moves
 * the dialog before exec. The first selected path comes back, or nullopt if nothing is chosen.
 */
#include "file_dialogs.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace app {

std::optional<QString> QtDialogRunner::Run(QWidget* owner, const FileDialogRequest& request) {
    QFileDialog dialog(owner, request.Title, request.Directory);
    // Qt's own dialog honours every option below on every desktop.
    dialog.setOptions(request.Options | QFileDialog::DontUseNativeDialog);
    switch (request.DialogKind) {
    case FileDialogRequest::Kind::OpenFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileDialogRequest::Kind::SaveFile:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    case FileDialogRequest::Kind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    }
    if (!request.Filter.isEmpty()) {
        dialog.setNameFilter(request.Filter);
    }
    if (!request.DefaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(request.DefaultSuffix);
    }
    if (!request.FileName.isEmpty()) {
        dialog.selectFile(request.FileName);
    }
    if (request.Position == FileDialogRequest::Placement::At) {
        // Negative coordinates are clamped to 0, so (-20, 100) places the dialog at (0, 100).
        dialog.move(std::max(0, request.At.x()), std::max(0, request.At.y()));
    } else if (request.Position == FileDialogRequest::Placement::ScreenCenter) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Centres a rectangle of the dialog's hinted size on the primary screen's available
            // area; without a primary screen, Qt's own placement stays.
            QRect frame(QPoint(), dialog.sizeHint());
            frame.moveCenter(screen->availableGeometry().center());
            dialog.move(frame.topLeft());
        }
    }
    // An accepted dialog with no selection also counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

} // namespace app
