#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace platform {

// Where one page lies in its own coordinates and how it is turned for display.
//
// Page space is the page's own coordinate system: points, x to the right, y upward, in which the media box
// and the crop box are given (a box's x() and y() are its lower-left corner). Display space is the page as a
// reader sees it: points from the top-left corner of the visible (crop) area after the page's rotation, y
// downward. The two mappings work for any point, also beside the page.
struct PdfPageGeometry {
    QRectF mediaBox;
    QRectF cropBox;
    // Clockwise quarter turns in degrees: 0, 90, 180 or 270.
    int rotation = 0;

    QSizeF displaySize() const;
    QPointF toDisplay(QPointF pagePoint) const;
    QPointF toPage(QPointF displayPoint) const;
    // The smallest rectangles that hold the mapped corners.
    QRectF toDisplay(const QRectF& pageRect) const;
    QRectF toPage(const QRectF& displayRect) const;
};

} // namespace platform
