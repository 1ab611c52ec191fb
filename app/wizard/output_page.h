#pragma once

#include "folder_dialog.h"
#include "wizard_page.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace app {

// The save dialog's properties that the output page keeps between runs.
struct SaveDialogState {
    QString FileName;
    QString InitialDir;
    QString DefaultExt;
    QString Filter;
};

// The file name the save dialog proposes for the output box text `output`, the source file
// `sourceFile` and the dialog's default extension `defaultExt`.
QString ProposedOutputName(const QString& output, const QString& sourceFile,
                           const QString& defaultExt);

// Output page: the output file or folder and what to do with existing destinations.
class TForm6 final : public WizardPage {
    Q_OBJECT

public:
    explicit TForm6(WizardContext& context, QWidget* parent = nullptr);

    void SetUp() override;
    void Store() override;

    TFolderDialog FolderDialog1;
    SaveDialogState SaveDialog1;

public slots:
    void Button4Click(); // "Browse..."

protected:
    bool CanGoNext() override;
    std::unique_ptr<WizardPage> CreateNextPage() override;
    WizardPage* PreviousPage() const override;

private:
    ChoiceButtons<ExistingPolicy> PolicyButtons() const {
        return {{{RadioButton1, ExistingPolicy::Skip},
                 {RadioButton2, ExistingPolicy::Overwrite},
                 {RadioButton3, ExistingPolicy::Ask}}};
    }

    QLabel* Label4 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
};

} // namespace app
