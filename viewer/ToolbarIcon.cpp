/*
 * Draws each toolbar icon as a vector path on a 16-point square and strokes it in the given ink
 * with round caps and no fill. toolbarIcon packs a 16-pixel and a 32-pixel rendering of that path
 * into one icon. drawing holds the geometry, drawn renders it at one scale, and toolbarIcon
 * gathers both scales.
 */
#include "viewer/ToolbarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace
{

// The drawings are made on a square of this many points.
constexpr int side = 16;

// Builds an open or closed polyline. The open ones serve as arrowheads and as the folded corner of
// the note.
QPainterPath polygon(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath drawing(ToolbarIcon icon)
{
    QPainterPath path;
    switch (icon) {
    case ToolbarIcon::Outline:
        // Three bullet rows at y 3.5, 8 and 12.5. Each row has a dot of radius 0.75 at x 2.5 and a
        // line from x 5.5 to 14.5.
        for (double y : { 3.5, 8.0, 12.5 }) {
            path.addEllipse(QPointF(2.5, y), 0.75, 0.75);
            path.moveTo(5.5, y);
            path.lineTo(14.5, y);
        }
        break;
    case ToolbarIcon::Bookmarks:
        path = polygon({ { 4, 1.5 }, { 12, 1.5 }, { 12, 14.5 }, { 8, 11 }, { 4, 14.5 } }, true);
        break;
    case ToolbarIcon::Search:
        path.addEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        path.moveTo(9.8, 9.8);
        path.lineTo(14.5, 14.5);
        break;
    case ToolbarIcon::FitPageWidth:
        path.moveTo(1.5, 3);
        path.lineTo(1.5, 13);
        path.moveTo(14.5, 3);
        path.lineTo(14.5, 13);
        path.moveTo(4, 8);
        path.lineTo(12, 8);
        path.addPath(polygon({ { 6, 6 }, { 4, 8 }, { 6, 10 } }, false));
        path.addPath(polygon({ { 10, 6 }, { 12, 8 }, { 10, 10 } }, false));
        break;
    case ToolbarIcon::FitPage:
        path.addRect(QRectF(3.5, 1.5, 9, 13));
        path.moveTo(8, 4.5);
        path.lineTo(8, 11.5);
        path.addPath(polygon({ { 6.5, 6 }, { 8, 4.5 }, { 9.5, 6 } }, false));
        path.addPath(polygon({ { 6.5, 10 }, { 8, 11.5 }, { 9.5, 10 } }, false));
        break;
    case ToolbarIcon::Audio:
        path = polygon({ { 1.5, 6 }, { 4.5, 6 }, { 8.5, 2.5 }, { 8.5, 13.5 }, { 4.5, 10 }, { 1.5, 10 } }, true);
        // Two sound waves: arcs of radius 2.5 and 5 centred on (8.5, 8). Each starts at -50
        // degrees and sweeps 100, so it spans from 50 degrees below to 50 above the horizontal on
        // the right. arcMoveTo starts each arc without stroking a line from the previous point.
        for (double radius : { 2.5, 5.0 }) {
            const QRectF arc(QPointF(8.5 - radius, 8 - radius), QSizeF(2 * radius, 2 * radius));
            path.arcMoveTo(arc, -50);
            path.arcTo(arc, -50, 100);
        }
        break;
    case ToolbarIcon::Ellipse:
        path.addEllipse(QRectF(1.5, 3.5, 13, 9));
        break;
    case ToolbarIcon::Rectangle:
        path.addRect(QRectF(1.5, 3.5, 13, 9));
        break;
    case ToolbarIcon::StickyNote:
        path = polygon({ { 2.5, 2.5 }, { 13.5, 2.5 }, { 13.5, 10 }, { 10, 13.5 }, { 2.5, 13.5 } }, true);
        // The folded corner: an open L from the bottom edge up to (10, 10) and across to the right
        // edge, closing off the corner the outline cuts.
        path.addPath(polygon({ { 10, 13.5 }, { 10, 10 }, { 13.5, 10 } }, false));
        break;
    }
    return path;
}

QPixmap drawn(ToolbarIcon icon, const QColor& ink, int scale)
{
    // At scale 2 the pixmap is 32 by 32 pixels, and the painter's scale maps the same 16-point
    // drawing onto it. A new QPixmap's contents are undefined, so the transparent fill is what
    // leaves the area around the strokes clear.
    QPixmap pixmap(side * scale, side * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(scale, scale);
    painter.setPen(QPen(ink, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(drawing(icon));
    return pixmap;
}

} // namespace

QIcon toolbarIcon(ToolbarIcon icon, const QColor& ink)
{
    QIcon result;
    // The 16 and 32 pixel renderings are both added, so QIcon can pick the one matching the size
    // it is asked for.
    for (int scale : { 1, 2 })
        result.addPixmap(drawn(icon, ink, scale));
    return result;
}
