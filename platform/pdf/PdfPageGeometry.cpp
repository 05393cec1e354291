/*
 * Maps points between page space and turned display space through the crop box and rotation. The
 * rectangle mappings map two opposite corners and span the results again.
 */
#include "platform/pdf/PdfPageGeometry.h"

namespace platform {

namespace {

// Rotation and the y flip can swap which corner is smaller, so each axis is ordered anew.
QRectF spanned(QPointF a, QPointF b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace

QSizeF PdfPageGeometry::displaySize() const
{
    const QSizeF size = cropBox.size();
    // A quarter turn swaps the sides: a 600 by 800 crop box at 90 shows as 800 by 600.
    return rotation == 90 || rotation == 270 ? size.transposed() : size;
}

QPointF PdfPageGeometry::toDisplay(QPointF pagePoint) const
{
    // u, v: from the crop box's lower-left corner, y upward; the unturned display point is (u, h - v).
    const double u = pagePoint.x() - cropBox.x();
    const double v = pagePoint.y() - cropBox.y();
    const double w = cropBox.width();
    const double h = cropBox.height();
    // Any rotation other than 90, 180 or 270 is handled as 0. A crop box at (0, 0) of 600 by 800
    // at 90 maps page point (100, 700) to display point (700, 100).
    switch (rotation) {
    case 90:
        return {v, u};
    case 180:
        return {w - u, v};
    case 270:
        return {h - v, w - u};
    default:
        return {u, h - v};
    }
}

QPointF PdfPageGeometry::toPage(QPointF displayPoint) const
{
    const double x = displayPoint.x();
    const double y = displayPoint.y();
    const double w = cropBox.width();
    const double h = cropBox.height();
    // The unturned inverse comes first and the rotation cases replace it; at 90, display point
    // (700, 100) gives back (100, 700).
    double u = x;
    double v = h - y;
    switch (rotation) {
    case 90:
        u = y;
        v = x;
        break;
    case 180:
        u = w - x;
        v = y;
        break;
    case 270:
        u = w - y;
        v = h - x;
        break;
    default:
        break;
    }
    return {cropBox.x() + u, cropBox.y() + v};
}

QRectF PdfPageGeometry::toDisplay(const QRectF& pageRect) const
{
    return spanned(toDisplay(pageRect.topLeft()), toDisplay(pageRect.bottomRight()));
}

QRectF PdfPageGeometry::toPage(const QRectF& displayRect) const
{
    return spanned(toPage(displayRect.topLeft()), toPage(displayRect.bottomRight()));
}

} // namespace platform
