#pragma once

#include "wizard_page.h"

class QCheckBox;

namespace app {

class RadioGroup;

// Options page: the algorithm, the level and the report and expansion switches.
class TForm5 final : public WizardPage {
    Q_OBJECT

public:
    explicit TForm5(WizardContext& context, QWidget* parent = nullptr);

    void SetUp() override;
    void Store() override;

public slots:
    void RadioGroup1Click(); // "Compression Algorithm"
    void RadioGroup2Click(); // "Comrpession Level"

protected:
    std::unique_ptr<WizardPage> CreateNextPage() override;
    WizardPage* PreviousPage() const override;

private:
    RadioGroup* RadioGroup1 = nullptr;
    RadioGroup* RadioGroup2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
};

} // namespace app
