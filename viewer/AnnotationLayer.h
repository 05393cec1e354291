#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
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
// is drawn again only when one of them changes, the zoom changes or the view scrolls past the part of the
// page it covers; annotations added on top are drawn onto it as they come.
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
    };

    // The pixels the image would have to cover for these looks, relative to the page's whole device pixel.
    QRect neededRect(const platform::PdfPageGeometry& page, const std::vector<Look>& looks, const QTransform& toDevice,
        const QRect& viewport) const;
    // Brings the image up to the looks: as it is, with annotations added on top, or drawn anew.
    void refresh(const platform::PdfPageGeometry& page, std::vector<Look> looks, const QTransform& toDevice,
        const QRect& viewport);
    void paintLooks(const platform::PdfPageGeometry& page, const std::vector<Look>& looks, size_t from);
    // Copies the image onto the device pixels it was drawn for, but for the hole (device pixels).
    void copyImage(QPainter& painter, const QTransform& widgetToDevice, const QRect& hole) const;
    // Whether an image drawn through the other transform has its pixels where this one puts them.
    bool sameRaster(const QTransform& toDevice) const;

    std::vector<Look> m_looks;
    // Crop-box space to device pixels when the image was drawn.
    QTransform m_toDevice;
    // Where the image lies, relative to the whole device pixel at or before the page's origin.
    QRect m_rect;
    QImage m_image;
};
