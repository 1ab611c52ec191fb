/*
 * Draws the wizard's pictures in code. PaintShrinkingDocument lays a folded page, text lines, a
 * red badge and two yellow arrows on a grid scaled to fit any rectangle. The icon painter and both
 * widgets call it on top of their own backgrounds. WelcomePicture adds a blue gradient, faint
 * rings and two lines of text, while TitleBadge paints only the document in its 44-pixel square.
 * The shared colours below keep the icon and the welcome picture on the same blues.
 */
#include "app/wizard/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace app {
namespace {

const QColor kDeepBlue(18, 52, 96);
const QColor kSkyBlue(64, 132, 196);
const QColor kAccentRed(196, 40, 36);

// Builds a closed seven-point outline: a head reaching `size` back from `tip` with half-height
// 0.8·size, then a shaft of half-height 0.3·size ending 1.9·size from the tip; with size 10,
// direction +1 and tip (50, 50) the tail ends at x = 31.
void PaintArrow(QPainter& painter, QPointF tip, qreal direction, qreal size) {
    // `direction` is +1 for an arrow pointing right, -1 for one pointing left.
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip.x() - direction * size, tip.y() - size * 0.8);
    arrow.lineTo(tip.x() - direction * size, tip.y() - size * 0.3);
    arrow.lineTo(tip.x() - direction * size * 1.9, tip.y() - size * 0.3);
    arrow.lineTo(tip.x() - direction * size * 1.9, tip.y() + size * 0.3);
    arrow.lineTo(tip.x() - direction * size, tip.y() + size * 0.3);
    arrow.lineTo(tip.x() - direction * size, tip.y() + size * 0.8);
    arrow.closeSubpath();
    painter.drawPath(arrow);
}

} // namespace

void PaintShrinkingDocument(QPainter& painter, const QRectF& area) {
    // Saving and restoring keeps the pen, brush and bold font set here from leaking into callers
    // such as WelcomePicture, which draws its own text afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is 9.6 units wide (page and arrows) and 7.2 units high with its margins.
    const qreal unit = std::min(area.width() / 9.6, area.height() / 7.2);
    const QPointF centre = area.center();

    // The page: a portrait rectangle with its top-right corner folded over.
    const QRectF page(centre.x() - unit * 2.6, centre.y() - unit * 3.4, unit * 5.2, unit * 6.8);
    // The fold cuts 1.5 units off both the top and right edges, and the grey triangle drawn next
    // fills that cut corner.
    const qreal fold = unit * 1.5;
    QPainterPath sheet;
    sheet.moveTo(page.topLeft());
    sheet.lineTo(page.right() - fold, page.top());
    sheet.lineTo(page.right(), page.top() + fold);
    sheet.lineTo(page.bottomRight());
    sheet.lineTo(page.bottomLeft());
    sheet.closeSubpath();
    // The outline stays at least 1 pixel wide, which matters in the 44-pixel badge where unit is
    // about 4.6.
    painter.setPen(QPen(QColor(90, 90, 90), std::max<qreal>(1.0, unit * 0.08)));
    painter.setBrush(Qt::white);
    painter.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    painter.setBrush(QColor(214, 214, 214));
    painter.drawPath(corner);

    // Text lines and a red band that reads as a PDF badge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(150, 160, 175));
    for (int line = 0; line < 6; ++line) {
        const qreal y = page.top() + fold + unit * 0.4 + line * unit * 0.62;
        const qreal width = (line % 3 == 2) ? unit * 2.4 : unit * 3.8;
        painter.drawRoundedRect(QRectF(page.left() + unit * 0.6, y, width, unit * 0.22), 1, 1);
    }
    painter.setBrush(kAccentRed);
    const QRectF badge(page.left() + unit * 0.6, page.bottom() - unit * 1.5, unit * 2.4, unit);
    painter.drawRoundedRect(badge, unit * 0.15, unit * 0.15);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    // At unit 4.58, 0.7 × unit truncates to 3, so the 6-pixel floor applies.
    font.setPixelSize(std::max(6, static_cast<int>(unit * 0.7)));
    painter.setFont(font);
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("PDF"));

    // Two arrows pressing the page from both sides.
    painter.setPen(QPen(kDeepBlue.darker(130), std::max<qreal>(0.8, unit * 0.06)));
    painter.setBrush(QColor(250, 190, 40));
    // Both tips sit 0.15 units outside the page edges and 0.6 units below its centre, pointing
    // inward (+1 on the left, -1 on the right).
    PaintArrow(painter, QPointF(page.left() - unit * 0.15, centre.y() + unit * 0.6), +1, unit);
    PaintArrow(painter, QPointF(page.right() + unit * 0.15, centre.y() + unit * 0.6), -1, unit);
    painter.restore();
}

void PaintApplicationIcon(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The size is taken from the width only: the corner radius is 18% of it and the rings have
    // radii of 14%, 28% and 42%.
    const qreal size = area.width();
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0.0, kDeepBlue);
    sky.setColorAt(1.0, kSkyBlue);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(area, size * 0.18, size * 0.18);
    painter.setPen(QPen(QColor(255, 255, 255, 40), size / 85));
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 3; ++ring) {
        painter.drawEllipse(area.center(), ring * size * 0.14, ring * size * 0.14);
    }
    PaintShrinkingDocument(painter,
                           area.adjusted(size * 0.04, size * 0.06, -size * 0.04, -size * 0.06));
    painter.restore();
}

WelcomePicture::WelcomePicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Image1"));
    setFixedWidth(170);
}

void WelcomePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0.0, kDeepBlue);
    sky.setColorAt(1.0, kSkyBlue);
    painter.fillRect(area, sky);

    // Faint rings behind the document.
    painter.setPen(QPen(QColor(255, 255, 255, 40), 2));
    painter.setBrush(Qt::NoBrush);
    // The rings and the 160-pixel-tall document share a centre at 42% of the height, and the ring
    // radii are 22, 44, 66 and 88 pixels.
    const QPointF ringCentre(area.center().x(), area.height() * 0.42);
    for (int ring = 1; ring <= 4; ++ring) {
        painter.drawEllipse(ringCentre, ring * 22.0, ring * 22.0);
    }

    PaintShrinkingDocument(
        painter, QRectF(area.left() + 10, area.height() * 0.42 - 80, area.width() - 20, 160));

    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(26);
    painter.setFont(font);
    // Both text lines are placed from the bottom edge: the name band spans 86 to 52 pixels above
    // it and the second line spans 54 to 32.
    const QRectF nameArea(area.left(), area.bottom() - 86, area.width(), 34);
    painter.drawText(nameArea, Qt::AlignCenter, QStringLiteral("VIV"));
    font.setBold(false);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QRectF(area.left(), area.bottom() - 54, area.width(), 22), Qt::AlignCenter,
                     QStringLiteral("Uzeredidiz"));
}

TitleBadge::TitleBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Image1"));
    setFixedSize(44, 44);
}

void TitleBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole 44×44 rect is the grid area, so unit is min(44/9.6, 44/7.2) ≈ 4.58 and the width
    // decides the scale.
    PaintShrinkingDocument(painter, QRectF(rect()));
}

} // namespace app
