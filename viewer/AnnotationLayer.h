#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <vector>

class Annotation;
class QPainter;

namespace platform
{
struct PdfPageGeometry;
}

// The annotations of one page as the page view shows them. Rasterizing an antialiased stroke costs tens of
// microseconds, ellipses most, so a page with hundreds of annotations cannot be drawn anew in every frame: the
// annotations that are not selected are drawn once into an image at the view's zoom, and repaints copy it. It
// is drawn again when the zoom changes or the view scrolls past the part of the page it covers; where
// annotations were added, changed or went, only that part is drawn again.
class AnnotationLayer
{
public:
    // Draws the annotations, the first lowest, through a painter set up in the page's crop-box space and clipped
    // to the area being repainted; viewport is the painted widget's rectangle. Over the area of the selected
    // annotation every annotation there is drawn directly, in order, so that later ones stay on top of it.
    void draw(QPainter& painter, const platform::PdfPageGeometry& page, const std::vector<Annotation*>& annotations,
        const Annotation* selected, const QRect& viewport);

    // What drawing an annotation of that rectangle may touch: its stroke and its handles.
    static QRectF drawnArea(const QRectF& rect);

private:
    // Everything the drawing of an annotation depends on.
    struct Look {
        qint32 type;
        qint32 color;
        float point1x;
        float point1y;
        float point2x;
        float point2y;
        bool operator==(const Look&) const = default;
        // Crop-box space.
        QRectF rect(const platform::PdfPageGeometry& page) const;
    };

    // The pixels the image would have to cover for these looks, relative to the page's whole device pixel.
    QRect neededRect(const platform::PdfPageGeometry& page, const std::vector<Look>& looks, const QTransform& toDevice,
        const QRect& viewport) const;
    // Brings the image up to the looks: as it is, with annotations added on top, drawn again where some
    // changed, or drawn anew.
    void refresh(const platform::PdfPageGeometry& page, std::vector<Look> looks, const QTransform& toDevice,
        const QRect& viewport);
    // The device pixel of the image's top-left corner in the transform it was drawn with.
    QPoint imageCorner() const;
    // The image pixels an annotation of that look may touch.
    QRect pixelsOf(const Look& look, const platform::PdfPageGeometry& page) const;
    // Draws the looks from that one on; over an area, only what meets it, on that area cleared first.
    void paintLooks(
        const platform::PdfPageGeometry& page, const std::vector<Look>& looks, size_t from, const QRegion& area);
    // Copies the image onto the device pixels it was drawn for, at the page's place in the transform to the
    // device, but for the hole (device pixels).
    void copyImage(QPainter& painter, const QTransform& toDevice, const QRect& hole) const;
    // Whether an image drawn through the other transform has its pixels where this one puts them.
    bool sameRaster(const QTransform& toDevice) const;

    std::vector<Look> m_looks;
    // Crop-box space to device pixels when the image was drawn.
    QTransform m_toDevice;
    // Where the image lies, relative to the whole device pixel at or before the page's origin.
    QRect m_rect;
    QImage m_image;
};
