#include "folder_dialog.h"

#include "file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace app {

TFolderDialog::TFolderDialog(DialogRunner& runner)
    : Directory(QDir::currentPath()), m_runner(runner) {}

bool TFolderDialog::Execute(QWidget* owner) {
    if (owner == nullptr) {
        owner = QApplication::activeWindow();
    }
    if (!QFileInfo(Directory).isDir()) {
        Directory = QDir::currentPath();
    }

    FileDialogRequest request;
    request.DialogKind = FileDialogRequest::Kind::Folder;
    request.Title = Caption.isEmpty() ? Title : Caption;
    request.Directory = Directory;
    // A folder browser lists folders only. Qt's dialog has no computer, printer or domain
    // views and always shows its edit box, so only the new-folder option has a counterpart.
    request.Options = QFileDialog::ShowDirsOnly;
    if (Options.testFlag(fdoNoNewFolderButton)) {
        // A read-only model is how Qt's dialog drops its "Create New Folder" button.
        request.Options |= QFileDialog::ReadOnly;
    }
    switch (DialogPosition) {
    case TFolderDialogPosition::fdpDefault:
        request.Position = FileDialogRequest::Placement::Default;
        break;
    case TFolderDialogPosition::fdpScreenCenter:
        request.Position = FileDialogRequest::Placement::ScreenCenter;
        break;
    case TFolderDialogPosition::fdpXY:
        request.Position = FileDialogRequest::Placement::At;
        request.At = QPoint(std::max(0, DialogX), std::max(0, DialogY));
        break;
    }

    const std::optional<QString> chosen = m_runner.Run(owner, request);
    if (!chosen || chosen->isEmpty() || !QFileInfo(*chosen).isDir()) {
        return false;
    }
    Directory = *chosen;
    ImageIndex = 0;
    return true;
}

} // namespace app
