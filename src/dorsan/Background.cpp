/*
 * Paints one opaque picture of the requested size, back to front, so the order of the steps
 * decides what covers what. The gradient, band and glow scale with the size, while the drum sits
 * at fixed pixel coordinates and doesn't move when the size changes.
 */
#include "dorsan/Background.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace dorsan {

QPixmap MakeBackground(const QSize& size) {
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient base(0, 0, size.width(), size.height());
    base.setColorAt(0.0, QColor(36, 58, 78));
    base.setColorAt(0.55, QColor(58, 88, 108));
    base.setColorAt(1.0, QColor(86, 118, 134));
    // Has to cover the whole pixmap, because a new QPixmap starts with undefined content and the
    // later layers are partly transparent.
    p.fillRect(pixmap.rect(), base);

    // A soft light band across the window.
    QPainterPath band;
    band.moveTo(0, size.height() * 0.72);
    band.cubicTo(size.width() * 0.35, size.height() * 0.52, size.width() * 0.65, size.height() * 0.95, size.width(),
                 size.height() * 0.70);
    band.lineTo(size.width(), size.height());
    band.lineTo(0, size.height());
    band.closeSubpath();
    p.fillPath(band, QColor(255, 255, 255, 18));

    // A database drum left of the task labels.
    const QRectF drum(30, 86, 48, 56);
    const qreal lid = 12;
    QLinearGradient side(drum.left(), 0, drum.right(), 0);
    side.setColorAt(0.0, QColor(150, 180, 196));
    side.setColorAt(0.5, QColor(206, 224, 232));
    side.setColorAt(1.0, QColor(140, 170, 186));
    QPainterPath body;
    body.moveTo(drum.left(), drum.top() + lid / 2);
    body.lineTo(drum.left(), drum.bottom() - lid / 2);
    // Starts at the left (180 degrees) and sweeps counter-clockwise through the bottom to the
    // right, giving the rounded base.
    body.arcTo(QRectF(drum.left(), drum.bottom() - lid, drum.width(), lid), 180, 180);
    body.lineTo(drum.right(), drum.top() + lid / 2);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(body, side);
    p.setBrush(QColor(226, 238, 244));
    // Drawn after the body to hide its flat top edge.
    p.drawEllipse(QRectF(drum.left(), drum.top(), drum.width(), lid));
    p.setPen(QPen(QColor(120, 150, 166), 1));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 2; ++i) {
        const qreal y = drum.top() + i * (drum.height() - lid) / 3;
        // drawArc counts in sixteenths of a degree, unlike arcTo. The two seams' boxes start at y
        // = 86 + 44/3 and 86 + 88/3, about 100.7 and 115.3.
        p.drawArc(QRectF(drum.left(), y, drum.width(), lid), 180 * 16, 180 * 16);
    }

    // A faint glow behind the groups.
    QRadialGradient glow(QPointF(size.width() * 0.7, size.height() * 0.35), size.width() * 0.5);
    glow.setColorAt(0.0, QColor(255, 255, 255, 26));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(pixmap.rect(), glow);
    return pixmap;
}

}  // namespace dorsan
