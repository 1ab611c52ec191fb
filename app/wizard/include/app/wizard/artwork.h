#pragma once

#include <QWidget>

class QPainter;

namespace app {

// The wizard's own pictures, drawn with QPainter so they scale and need no image files.

// A document page with a folded corner and text lines, squeezed by two arrows.
void PaintShrinkingDocument(QPainter& painter, const QRectF& area);

// The program's icon: the shrinking document on the welcome page's blue, in a rounded square
// filling `area` (packaging/uzeredidiz.svg draws the same at 256 units).
void PaintApplicationIcon(QPainter& painter, const QRectF& area);

// The tall picture on the left of the welcome page.
class WelcomePicture final : public QWidget {
public:
    explicit WelcomePicture(QWidget* parent);
    QSize sizeHint() const override { return {170, 360}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The small picture at the right end of each page's title band.
class TitleBadge final : public QWidget {
public:
    explicit TitleBadge(QWidget* parent);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace app
