/*
 * Builds the compression-options page and copies values between its controls and the shared job
 * settings. SetUp loads the settings into the two radio groups and check boxes, and Store writes
 * them back. Choosing an algorithm shows the level group only for Flate. Choosing a level checks
 * or clears the expansion box and enables or disables it in the same step. Next creates a new
 * TForm6, while Back returns to the security page held in the context.
 */
#include "options_page.h"

#include "output_page.h"
#include "radio_group.h"
#include "security_page.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace app {
namespace {

// The groups list their choices in the settings' numbering, from 1.
template <typename Choice> int ItemOf(Choice choice) {
    // Settings number choices from 1 and radio items from 0, so choice 1 maps to item 0, and item
    // 2 maps back to choice 3.
    return static_cast<int>(choice) - 1;
}
template <typename Choice> Choice ChoiceAt(int item) {
    return static_cast<Choice>(item + 1);
}

} // namespace

TForm5::TForm5(WizardContext& context, QWidget* parent)
    : WizardPage(context, QStringLiteral("TForm5"), kApplicationTitle, parent) {
    BuildFrame(QStringLiteral("Compression Options"),
               QStringLiteral("Select the compression options for your output"));

    RadioGroup1 = new RadioGroup(
        QStringLiteral("RadioGroup1"), QStringLiteral("Compression Algorithm"),
        {QStringLiteral("Flate"), QStringLiteral("RunLength"), QStringLiteral("Extreme"),
         QStringLiteral("Ultra Extreme"), QStringLiteral("Smallest")},
        2, this);
    RadioGroup2 = new RadioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("Comrpession Level"),
                                 {QStringLiteral("Default"), QStringLiteral("Fastest"),
                                  QStringLiteral("Maximum"), QStringLiteral("None")},
                                 2, this);
    // The level group keeps its place while hidden, so the page does not jump.
    QSizePolicy keepSpace = RadioGroup2->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    RadioGroup2->setSizePolicy(keepSpace);
    CheckBox1 = new QCheckBox(QStringLiteral("Show compression report when finish"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("Avoid unexpected expansion"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));

    Body()->addWidget(RadioGroup1);
    Body()->addWidget(RadioGroup2);
    Body()->addSpacing(4);
    Body()->addWidget(CheckBox1);
    Body()->addWidget(CheckBox2);
    Body()->addStretch(1);

    connect(RadioGroup1, &RadioGroup::Click, this, &TForm5::RadioGroup1Click);
    connect(RadioGroup2, &RadioGroup::Click, this, &TForm5::RadioGroup2Click);
    SetUp();
}

void TForm5::SetUp() {
    RadioGroup1->SetItemIndex(ItemOf(m_settings.Algorithm));
    RadioGroup2->SetItemIndex(ItemOf(m_settings.Level));
    CheckBox2->setChecked(m_settings.AvoidExpansion);
    CheckBox1->setChecked(m_settings.ShowReport);
}

void TForm5::Store() {
    m_settings.Algorithm = ChoiceAt<Algorithm>(RadioGroup1->ItemIndex());
    m_settings.Level = ChoiceAt<Level>(RadioGroup2->ItemIndex());
    m_settings.AvoidExpansion = CheckBox2->isChecked();
    m_settings.ShowReport = CheckBox1->isChecked();
}

void TForm5::RadioGroup1Click() {
    // A hidden level group keeps its item index, and Store writes that level back whatever the
    // algorithm.
    RadioGroup2->setVisible(ChoiceAt<Algorithm>(RadioGroup1->ItemIndex()) == Algorithm::Flate);
}

void TForm5::RadioGroup2Click() {
    const bool guard = LevelAllowsExpansionGuard(ChoiceAt<Level>(RadioGroup2->ItemIndex()));
    // Checked and enabled follow one answer: a level that rules out the guard leaves the box
    // cleared and locked, and one that allows it forces the box checked, replacing what SetUp
    // loaded.
    CheckBox2->setChecked(guard);
    CheckBox2->setEnabled(guard);
}

std::unique_ptr<WizardPage> TForm5::CreateNextPage() {
    // Each Next builds a new TForm6 owned by the returned pointer, with this page as its parent
    // widget.
    return std::make_unique<TForm6>(m_context, this);
}

WizardPage* TForm5::PreviousPage() const {
    return m_context.Security;
}

} // namespace app
