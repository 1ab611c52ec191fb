#pragma once

#include "wizard_page.h"

class QLineEdit;
class QRadioButton;
class QToolButton;

namespace app {

class ScanList;

// Source page: one PDF file or a folder of PDF files.
class TForm2 final : public WizardPage {
    Q_OBJECT

public:
    explicit TForm2(WizardContext& context, QWidget* parent = nullptr);

    void SetUp() override;
    void Store() override;

public slots:
    void RadioButton1Click();
    void RadioButton2Click();
    void Edit1BrowseClick(); // "Open PDF File"
    void Edit2BrowseClick(); // "Select Directory", then the folder scan

protected:
    bool CanGoNext() override;
    std::unique_ptr<WizardPage> CreateNextPage() override;
    WizardPage* PreviousPage() const override;

private:
    void EnableBoxes();
    void ScanChosenFolder();

    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QToolButton* m_edit1Browse = nullptr;
    QToolButton* m_edit2Browse = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    ScanList* lstScan = nullptr;
};

} // namespace app
