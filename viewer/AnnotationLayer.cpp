#include "viewer/AnnotationLayer.h"

#include "model/Annotation.h"
#include "platform/pdf/PdfPageGeometry.h"

#include <QPainter>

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
    return QPoint(int(std::floor(toDevice.dx())), int(std::floor(toDevice.dy())));
}

QRectF pageRect(const Annotation* annotation, const platform::PdfPageGeometry& page)
{
    return annotation->annotRectInMediaBox().translated(-page.cropBox.topLeft());
}

} // namespace

QRectF AnnotationLayer::drawnArea(const QRectF& rect)
{
    // Half a handle, half the stroke and a pixel of antialiasing at any zoom.
    const double margin = selectionDotSize / 2 + 2;
    return rect.normalized().adjusted(-margin, -margin, margin, margin);
}

bool AnnotationLayer::sameRaster(const QTransform& toDevice) const
{
    const QPointF shift = QPointF(toDevice.dx(), toDevice.dy()) - QPointF(pageOrigin(toDevice));
    const QPointF drawnShift = QPointF(m_toDevice.dx(), m_toDevice.dy()) - QPointF(pageOrigin(m_toDevice));
    return toDevice.m11() == m_toDevice.m11() && toDevice.m12() == m_toDevice.m12()
        && toDevice.m21() == m_toDevice.m21() && toDevice.m22() == m_toDevice.m22() && shift == drawnShift;
}

QRect AnnotationLayer::neededRect(const platform::PdfPageGeometry& page, const std::vector<Look>& looks,
    const QTransform& toDevice, const QRect& viewport) const
{
    QRectF covered;
    for (const Look& look : looks) {
        const QRectF rect = QRectF(QPointF(look.point1x, look.point1y), QPointF(look.point2x, look.point2y))
                                .translated(-page.cropBox.topLeft());
        covered |= toDevice.mapRect(drawnArea(rect));
    }
    const QRectF reach = QRectF(viewport).adjusted(-viewport.width() * viewportReach,
        -viewport.height() * viewportReach, viewport.width() * viewportReach, viewport.height() * viewportReach);
    const QRectF onPage = toDevice.mapRect(drawnArea(QRectF(QPointF(0, 0), page.cropBox.size())));
    return covered.intersected(reach).intersected(onPage).toAlignedRect().translated(-pageOrigin(toDevice));
}

void AnnotationLayer::paintLooks(const platform::PdfPageGeometry& page, const std::vector<Look>& looks, size_t from)
{
    QPainter painter(&m_image);
    const QPoint corner = m_rect.topLeft() + pageOrigin(m_toDevice);
    painter.setTransform(m_toDevice * QTransform::fromTranslate(-corner.x(), -corner.y()));
    const QRectF inImage = painter.transform().inverted().mapRect(QRectF(m_image.rect()));
    for (size_t i = from; i < looks.size(); ++i) {
        const Look& look = looks[i];
        const QPointF point1(look.point1x, look.point1y);
        const QPointF point2(look.point2x, look.point2y);
        if (drawnArea(QRectF(point1, point2).translated(-page.cropBox.topLeft())).intersects(inImage))
            Annotation::drawInContext(painter, &page, point1, point2, look.type, look.color, false);
    }
}

void AnnotationLayer::refresh(
    const platform::PdfPageGeometry& page, std::vector<Look> looks, const QTransform& toDevice, const QRect& viewport)
{
    const QRect needed = neededRect(page, looks, toDevice, viewport);
    const bool sameBase
        = !m_image.isNull() && sameRaster(toDevice) && m_rect.contains(needed) && looks.size() >= m_looks.size();
    if (sameBase && std::equal(m_looks.begin(), m_looks.end(), looks.begin())) {
        // Annotations added on top since: drawn onto what is there.
        if (looks.size() > m_looks.size())
            paintLooks(page, looks, m_looks.size());
    } else if (needed.isEmpty()) {
        m_image = QImage();
    } else {
        m_toDevice = toDevice;
        m_rect = needed;
        m_image = QImage(needed.size(), QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        paintLooks(page, looks, 0);
    }
    m_looks = std::move(looks);
}

void AnnotationLayer::copyImage(QPainter& painter, const QTransform& widgetToDevice, const QRect& hole) const
{
    painter.save();
    // Image pixels onto device pixels one to one.
    const QPoint corner = m_rect.topLeft() + pageOrigin(painter.deviceTransform());
    painter.setWorldTransform(QTransform::fromTranslate(corner.x(), corner.y()) * widgetToDevice.inverted());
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
    refresh(page, std::move(looks), toDevice, widgetToDevice.mapRect(viewport));

    // The selected annotation with everything that meets it, directly and in order.
    const bool onThisPage
        = selected && std::find(annotations.begin(), annotations.end(), selected) != annotations.end();
    const QRectF around = onThisPage ? drawnArea(pageRect(selected, page)) : QRectF();
    const QRect direct = onThisPage ? toDevice.mapRect(around).toAlignedRect() : QRect();
    if (!m_image.isNull())
        copyImage(painter, widgetToDevice, direct);
    if (!around.intersects(exposed))
        return;
    painter.save();
    painter.setWorldTransform(widgetToDevice.inverted());
    painter.setClipRect(direct, Qt::IntersectClip);
    painter.setWorldTransform(toPage);
    for (Annotation* annotation : annotations) {
        if (drawnArea(pageRect(annotation, page)).intersects(around))
            annotation->drawInContext(painter, &page, annotation == selected);
    }
    painter.restore();
}
