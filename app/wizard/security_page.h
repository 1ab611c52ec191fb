#pragma once

#include "wizard_page.h"

class QLineEdit;
class QRadioButton;

namespace app {

class ScanList;

// Security page: a survey of which source files are encrypted ("Check Now") and the choice
// of how passwords are given.
class TForm4 final : public WizardPage {
    Q_OBJECT

public:
    explicit TForm4(WizardContext& context, QWidget* parent = nullptr);

    void SetUp() override;
    void Store() override;

public slots:
    void Button4Click(); // "Check Now"
    void RadioButtonClick();

protected:
    std::unique_ptr<WizardPage> CreateNextPage() override;
    WizardPage* PreviousPage() const override;

private:
    ChoiceButtons<PasswordChoice> PasswordButtons() const {
        return {{{RadioButton1, PasswordChoice::OneForAll},
                 {RadioButton2, PasswordChoice::EachFile},
                 {RadioButton3, PasswordChoice::Skip}}};
    }
    int CheckSingleFile();
    int CheckFolder();
    void Repaint(QWidget* widget);

    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* Button4 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    ScanList* lstScan = nullptr;
};

} // namespace app
