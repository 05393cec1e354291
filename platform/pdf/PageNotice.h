#pragma once

#include <QString>

class QPainter;
class QRectF;

namespace platform
{

// What stands in the place of a page the engine cannot give (a damaged or cut-off file): white paper with a
// short notice, so that a missing page reads as missing rather than as a blank page or as another page.
class PageNotice
{
public:
    static QString text();
    // Paints the notice page over the area, in the painter's coordinates, with the painter's font.
    static void paint(QPainter& painter, const QRectF& page);
};

} // namespace platform
