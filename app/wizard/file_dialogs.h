#pragma once

#include <QFileDialog>
#include <QPoint>
#include <QString>

#include <optional>

class QWidget;

namespace app {

// One run of a file or folder dialog, described completely before it opens, so tests can
// see what the page asked for and answer without a modal loop.
struct FileDialogRequest {
    enum class Kind { OpenFile, SaveFile, Folder };
    enum class Placement { Default, ScreenCenter, At };

    Kind DialogKind = Kind::OpenFile;
    QString Title;                // window title
    QString Filter;               // Qt name filter, e.g. "Adobe PDF Files (*.PDF *.pdf)"
    QString Directory;            // folder the dialog opens in
    QString FileName;             // file name proposed in the name box (save dialog)
    QString DefaultSuffix;        // appended when the typed name has no extension
    QFileDialog::Options Options; // Qt options the page chose
    Placement Position = Placement::Default;
    QPoint At; // top-left corner for Placement::At
};

// Runs file and folder dialogs. Answers the chosen path, or nullopt when the user cancels.
class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    virtual std::optional<QString> Run(QWidget* owner, const FileDialogRequest& request) = 0;
};

// The real dialogs: Qt's own file dialog (not the platform's), modal to `owner`.
class QtDialogRunner final : public DialogRunner {
public:
    std::optional<QString> Run(QWidget* owner, const FileDialogRequest& request) override;
};

} // namespace app
