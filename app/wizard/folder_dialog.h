#pragma once

#include <QFlags>
#include <QString>

class QWidget;

namespace app {

class DialogRunner;

// The folder picker of the output page: a non-visual component whose properties describe
// the dialog and keep the folder last chosen.
class TFolderDialog {
public:
    enum TFolderDialogOption {
        fdoBrowseForComputer = 0x001,
        fdoBrowseForPrinter = 0x002,
        fdoDontgoBelowDomain = 0x004,
        fdoReturnFSAncestors = 0x008,
        fdoReturnOnlyFSDirs = 0x010,
        fdoStatusText = 0x020,
        fdoNewDialogStyle = 0x040,
        fdoNoNewFolderButton = 0x080,
        fdoEditBox = 0x100,
    };
    Q_DECLARE_FLAGS(TFolderDialogOptions, TFolderDialogOption)

    enum class TFolderDialogPosition { fdpDefault, fdpScreenCenter, fdpXY };

    // `Directory` starts as the current directory of the process.
    explicit TFolderDialog(DialogRunner& runner);

    QString Directory;
    QString Title;
    TFolderDialogOptions Options = fdoNewDialogStyle;
    TFolderDialogPosition DialogPosition = TFolderDialogPosition::fdpDefault;
    int DialogX = 0;
    int DialogY = 0;
    int ImageIndex = 0; // 0, the folder image, after a successful run
    QString Caption;    // window text that replaces the title when not empty
    QString Version = QStringLiteral("1.0");

    // Opens the dialog owned by `owner` (the application's active window when null) on
    // `Directory` (the current directory when that is not an existing folder). True when
    // the user chose an existing folder, which becomes `Directory`.
    bool Execute(QWidget* owner);

private:
    DialogRunner& m_runner;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFolderDialog::TFolderDialogOptions)

} // namespace app
