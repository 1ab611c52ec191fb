/*
 * Draws label text itself with QTextLayout, wrapping at word boundaries where possible and
 * anywhere otherwise. Height-for-width is computed by the same LayOut routine that paints, so a
 * layout reserves exactly the height that gets drawn. The size hint proposes a 300-pixel width,
 * and the minimum is one line at 40 pixels.
 */
#include "wrap_label.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace app {
namespace {

// Lays `text` out in lines of `width` pixels; returns the total height. When `painter` is
// given, the lines are drawn from `origin`.
int LayOut(const QString& text, const QFont& font, int width, QPainter* painter = nullptr,
           QPointF origin = {}) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins wider than the label give zero or negative widths; clamping to 1 keeps the
        // layout valid.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    if (painter != nullptr) {
        layout.draw(painter, origin);
    }
    // Rounded up so fractional line heights never clip the last line: two lines of 15.4 give 30.8,
    // reported as 31.
    return static_cast<int>(std::ceil(height));
}

} // namespace

WrapLabel::WrapLabel(const QString& name, const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setObjectName(name);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrapLabel::sizeHint() const {
    const int width = 300;
    return {width, heightForWidth(width)};
}

QSize WrapLabel::minimumSizeHint() const {
    return {40, fontMetrics().height()};
}

int WrapLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // Margins are taken off both sides: width 300 with 2-pixel margins lays text out in 296.
    const int inner = width - margins.left() - margins.right();
    // The max keeps at least one line of height for empty text.
    return std::max(fontMetrics().height(), LayOut(text(), font(), inner)) + margins.top() +
           margins.bottom();
}

void WrapLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The pen comes from the Disabled group when the label is disabled, so its text greys out like
    // a QLabel's.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect area = contentsRect();
    LayOut(text(), font(), area.width(), &painter, area.topLeft());
}

} // namespace app
