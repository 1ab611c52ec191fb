/*
 * Builds a group box of radio buttons in a grid and finds the selection by scanning the buttons in
 * order.
 */
#include "radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace app {

RadioGroup::RadioGroup(const QString& name, const QString& title, const QStringList& items,
                       int columns, QWidget* parent)
    : QGroupBox(title, parent) {
    setObjectName(name);
    auto* layout = new QGridLayout(this);
    layout->setVerticalSpacing(6);
    auto* group = new QButtonGroup(this);
    // Rows are the item count divided by the columns, rounded up, and items fill each column top
    // to bottom: 5 items in 2 columns give 3 rows, items 0–2 in column 0 and 3–4 in column 1.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(name + QStringLiteral("Item") + QString::number(i));
        // The QButtonGroup keeps the buttons exclusive.
        group->addButton(button, i);
        layout->addWidget(button, i % rows, i / rows);
        m_items.push_back(button);
        connect(button, &QRadioButton::clicked, this, &RadioGroup::Click);
    }
    for (int column = 0; column < columns; ++column) {
        layout->setColumnStretch(column, 1);
    }
}

int RadioGroup::ItemIndex() const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->isChecked()) {
            return static_cast<int>(i);
        }
    }
    // No button is checked right after construction, so this gives -1 until a selection is made.
    return -1;
}

void RadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < static_cast<int>(m_items.size())) {
        m_items[static_cast<std::size_t>(index)]->setChecked(true);
    }
    // Click is emitted even for an out-of-range index, which leaves the checked button as it was.
    emit Click();
}

} // namespace app
