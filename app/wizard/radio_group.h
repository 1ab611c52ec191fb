#pragma once

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QRadioButton;

namespace app {

// A titled group of radio buttons laid out in columns, filled column by column, with one
// selected item index (-1 for none).
class RadioGroup final : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString& name, const QString& title, const QStringList& items, int columns,
               QWidget* parent);

    int ItemIndex() const;
    // Selects item `index` and runs the click rule, as a click would.
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const { return m_items.at(static_cast<std::size_t>(index)); }

signals:
    void Click();

private:
    std::vector<QRadioButton*> m_items;
};

} // namespace app
