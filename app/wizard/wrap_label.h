#pragma once

#include <QLabel>

namespace app {

// A label for texts that hold paths: it wraps at spaces where it can and anywhere else
// where it must, so a long folder name never widens a fixed-size page or runs off its edge.
class WrapLabel final : public QLabel {
public:
    WrapLabel(const QString& name, const QString& text, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace app
