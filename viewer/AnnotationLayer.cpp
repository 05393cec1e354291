/*
 * Draws a page's annotations through a cached image. draw turns every annotation but the selected
 * one into a Look, refresh brings m_image up to date with those looks, copyImage puts the image
 * onto the device pixels except over the selected annotation's area, and the annotations meeting
 * that area are then drawn directly. m_looks, m_toDevice, m_rect and m_image together describe the
 * image. m_rect is relative to the page's whole device pixel, so the image stays usable while the
 * page moves by whole pixels at an unchanged zoom.
 */
#include "viewer/AnnotationLayer.h"

#include "model/Annotation.h"
#include "platform/pdf/PdfPageGeometry.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace
{

// The image reaches this share of the viewport beyond each of its sides, so that scrolling a little needs no
// new one, and no further: at a high zoom a whole page would take hundreds of megabytes.
constexpr double viewportReach = 0.25;

// The whole device pixel at or before the page's origin: images drawn for it stay valid while the view scrolls
// by whole pixels.
QPoint pageOrigin(const QTransform& toDevice)
{
    // Floor rather than truncation, so a page origin left of or above the device rounds the same
    // way: dx -3.4 gives -4, leaving the same fraction 0.6 as dx 0.6.
    return QPoint(int(std::floor(toDevice.dx())), int(std::floor(toDevice.dy())));
}

QRectF pageRect(const Annotation* annotation, const platform::PdfPageGeometry& page)
{
    // Media-box coordinates moved into crop-box space, the space draw's painter is set up in.
    return annotation->annotRectInMediaBox().translated(-page.cropBox.topLeft());
}

} // namespace

QRectF AnnotationLayer::drawnArea(const QRectF& rect)
{
    // Half a handle, half the stroke and a pixel of antialiasing at any zoom.
    const double margin = selectionDotSize / 2 + 2;
    // Normalized first, so a rectangle from a lower-right point1 to an upper-left point2 still
    // grows outwards.
    return rect.normalized().adjusted(-margin, -margin, margin, margin);
}

bool AnnotationLayer::sameRaster(const QTransform& toDevice) const
{
    // The scaling and rotation must match exactly, and so must the fraction of the translation;
    // only the whole-pixel part may differ. For example, dx 10.25 and then 13.25 both leave 0.25,
    // so the image only has to be placed 3 pixels further on.
    const QPointF shift = QPointF(toDevice.dx(), toDevice.dy()) - QPointF(pageOrigin(toDevice));
    const QPointF drawnShift = QPointF(m_toDevice.dx(), m_toDevice.dy()) - QPointF(pageOrigin(m_toDevice));
    return toDevice.m11() == m_toDevice.m11() && toDevice.m12() == m_toDevice.m12()
        && toDevice.m21() == m_toDevice.m21() && toDevice.m22() == m_toDevice.m22() && shift == drawnShift;
}

QRectF AnnotationLayer::Look::rect(const platform::PdfPageGeometry& page) const
{
    return QRectF(QPointF(point1x, point1y), QPointF(point2x, point2y)).translated(-page.cropBox.topLeft());
}

QRect AnnotationLayer::neededRect(const platform::PdfPageGeometry& page, const std::vector<Look>& looks,
    const QTransform& toDevice, const QRect& viewport) const
{
    QRectF covered;
    for (const Look& look : looks)
        covered |= toDevice.mapRect(drawnArea(look.rect(page)));
    // A quarter of the viewport on every side: an 800 by 600 viewport reaches 1200 by 900 pixels.
    const QRectF reach = QRectF(viewport).adjusted(-viewport.width() * viewportReach,
        -viewport.height() * viewportReach, viewport.width() * viewportReach, viewport.height() * viewportReach);
    // Annotations that overhang the page by more than the margin are not covered beyond it.
    const QRectF onPage = toDevice.mapRect(drawnArea(QRectF(QPointF(0, 0), page.cropBox.size())));
    // toAlignedRect rounds outwards to whole pixels. The result is relative to the page's whole
    // device pixel, as m_rect is, and it is empty when no look meets the reach.
    return covered.intersected(reach).intersected(onPage).toAlignedRect().translated(-pageOrigin(toDevice));
}

QPoint AnnotationLayer::imageCorner() const
{
    // Back to device pixels, through the transform the image was drawn with.
    return m_rect.topLeft() + pageOrigin(m_toDevice);
}

QRect AnnotationLayer::pixelsOf(const Look& look, const platform::PdfPageGeometry& page) const
{
    // In image coordinates, which paintLooks compares with its bounds and refresh gathers into the
    // changed region.
    return m_toDevice.mapRect(drawnArea(look.rect(page))).toAlignedRect().translated(-imageCorner());
}

void AnnotationLayer::paintLooks(
    const platform::PdfPageGeometry& page, const std::vector<Look>& looks, size_t from, const QRegion& area)
{
    QPainter painter(&m_image);
    // Source composition writes transparency over the area; SourceOver would leave the old pixels
    // under it. SourceOver then returns so that annotations blend over one another.
    if (!area.isEmpty()) {
        painter.setClipRegion(area);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(m_image.rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The bounding rectangle only chooses which looks to draw; the clip region still keeps their
    // pixels inside the area.
    const QRect bounds = area.isEmpty() ? m_image.rect() : area.boundingRect();
    const QPoint corner = imageCorner();
    // Crop-box space to device pixels, then shifted so that the image corner is pixel (0, 0).
    painter.setTransform(m_toDevice * QTransform::fromTranslate(-corner.x(), -corner.y()));
    for (size_t i = from; i < looks.size(); ++i) {
        const Look& look = looks[i];
        if (pixelsOf(look, page).intersects(bounds))
            Annotation::drawInContext(painter, &page, QPointF(look.point1x, look.point1y),
                QPointF(look.point2x, look.point2y), look.type, look.color, false);
    }
}

void AnnotationLayer::refresh(
    const platform::PdfPageGeometry& page, std::vector<Look> looks, const QTransform& toDevice, const QRect& viewport)
{
    const QRect needed = neededRect(page, looks, toDevice, viewport);
    // The image is kept only when it exists, has the same raster and already covers what is
    // needed; any other case falls through and draws it anew.
    if (!m_image.isNull() && sameRaster(toDevice) && m_rect.contains(needed)) {
        // What changed lies between the looks both lists begin with and those both end with.
        size_t same = 0;
        // For example, old A B C D and new A X C D give same 1 and sameEnd 2, so only B and X
        // changed.
        while (same < m_looks.size() && same < looks.size() && m_looks[same] == looks[same])
            ++same;
        size_t sameEnd = 0;
        // Bounded by same, so the common start and end never overlap: old A A and new A give same
        // 1 and sameEnd 0.
        while (same + sameEnd < m_looks.size() && same + sameEnd < looks.size()
            && m_looks[m_looks.size() - 1 - sameEnd] == looks[looks.size() - 1 - sameEnd])
            ++sameEnd;
        // The old looks all begin the new list, identical lists included, so new ones lie above
        // everything drawn and need no clearing.
        if (same == m_looks.size()) {
            // Annotations added on top: drawn onto what is there.
            if (same < looks.size())
                paintLooks(page, looks, same, QRegion());
            m_looks = std::move(looks);
            return;
        }
        // Where the annotations that changed were or are now is drawn again, everything there in order.
        QRegion changed;
        // Old places and new places both join the region, so where a look went is cleared and
        // where it now lies is drawn.
        for (size_t i = same; i < m_looks.size() - sameEnd; ++i)
            changed += pixelsOf(m_looks[i], page);
        for (size_t i = same; i < looks.size() - sameEnd; ++i)
            changed += pixelsOf(looks[i], page);
        changed &= m_image.rect();
        qint64 pixels = 0;
        // The rectangles of a QRegion do not overlap, so this sums the region's pixels.
        for (const QRect& rect : changed)
            pixels += qint64(rect.width()) * rect.height();
        // Under half the image is drawn again in place; from half on, a new image is drawn at the
        // needed size.
        if (pixels * 2 < qint64(m_image.width()) * m_image.height()) {
            paintLooks(page, looks, 0, changed);
            m_looks = std::move(looks);
            return;
        }
    }
    // The looks are stored even without an image; a null image always leads to a full redraw next
    // time.
    m_looks = std::move(looks);
    if (needed.isEmpty()) {
        m_image = QImage();
        return;
    }
    m_toDevice = toDevice;
    m_rect = needed;
    // Transparent where no annotation lies, so the page shows through.
    m_image = QImage(needed.size(), QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    paintLooks(page, m_looks, 0, QRegion());
}

void AnnotationLayer::copyImage(QPainter& painter, const QTransform& toDevice, const QRect& hole) const
{
    painter.save();
    // Image pixels onto device pixels one to one, where the page is now.
    const QPoint corner = m_rect.topLeft() + pageOrigin(toDevice);
    const QTransform widgetToDevice = painter.worldTransform().inverted() * toDevice;
    painter.setWorldTransform(QTransform::fromTranslate(corner.x(), corner.y()) * widgetToDevice.inverted());
    // The mapping is one to one in whole pixels, so nothing is smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect image = m_image.rect();
    const QRect left = hole.translated(-corner).intersected(image);
    if (left.isEmpty()) {
        painter.drawImage(QPoint(0, 0), m_image);
    } else {
        // Above, below, left and right of the hole.
        const QRect bands[] = { QRect(image.left(), image.top(), image.width(), left.top() - image.top()),
            QRect(QPoint(image.left(), left.bottom() + 1), image.bottomRight()),
            QRect(QPoint(image.left(), left.top()), QPoint(left.left() - 1, left.bottom())),
            QRect(QPoint(left.right() + 1, left.top()), QPoint(image.right(), left.bottom())) };
        for (const QRect& band : bands)
            if (!band.isEmpty())
                painter.drawImage(band.topLeft(), m_image, band);
    }
    painter.restore();
}

void AnnotationLayer::draw(QPainter& painter, const platform::PdfPageGeometry& page,
    const std::vector<Annotation*>& annotations, const Annotation* selected, const QRect& viewport)
{
    const QRectF exposed = painter.clipBoundingRect();
    const QTransform toPage = painter.worldTransform();
    const QTransform toDevice = painter.deviceTransform();
    // From the painted widget's own coordinates to device pixels.
    const QTransform widgetToDevice = toPage.inverted() * toDevice;

    std::vector<Look> looks;
    looks.reserve(annotations.size());
    for (const Annotation* annotation : annotations) {
        if (annotation != selected)
            looks.push_back({ annotation->type(), annotation->color(), annotation->point1x(), annotation->point1y(),
                annotation->point2x(), annotation->point2y() });
    }
    // The viewport is in widget coordinates; neededRect expects device pixels.
    refresh(page, std::move(looks), toDevice, widgetToDevice.mapRect(viewport));

    // The selected annotation with everything that meets it, directly and in order.
    const bool onThisPage
        = selected && std::find(annotations.begin(), annotations.end(), selected) != annotations.end();
    // A selected annotation on another page makes no hole and draws nothing directly; a null
    // rectangle meets nothing.
    const QRectF around = onThisPage ? drawnArea(pageRect(selected, page)) : QRectF();
    const QRect direct = onThisPage ? toDevice.mapRect(around).toAlignedRect() : QRect();
    if (!m_image.isNull())
        copyImage(painter, toDevice, direct);
    if (!around.intersects(exposed))
        return;
    painter.save();
    // The clip is given in device pixels under a world transform that maps widget space onto the
    // device, then drawing returns to page space.
    painter.setWorldTransform(widgetToDevice.inverted());
    painter.setClipRect(direct, Qt::IntersectClip);
    painter.setWorldTransform(toPage);
    for (Annotation* annotation : annotations) {
        // Annotations already in the image are drawn here too, so that inside the hole the
        // stacking order is the same as around it.
        if (drawnArea(pageRect(annotation, page)).intersects(around))
            annotation->drawInContext(painter, &page, annotation == selected);
    }
    painter.restore();
}
