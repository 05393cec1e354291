#include "windows/ProductImageCache.h"

#include <QImageReader>

namespace {
// About 600 list-sized covers at twice the pixel density.
constexpr qint64 cacheBytes = 24 * 1024 * 1024;
}

ProductImageCache& ProductImageCache::shared()
{
    static ProductImageCache cache;
    return cache;
}

ProductImageCache::ProductImageCache()
    : m_cache(cacheBytes)
{
}

QPixmap ProductImageCache::pixmap(const QString& filePath, const QSize& box)
{
    if (box.isEmpty())
        return {};
    const QString key = filePath + QLatin1Char('@') + QString::number(box.width()) + QLatin1Char('x')
                        + QString::number(box.height());
    if (const QPixmap* hit = m_cache.object(key))
        return *hit;

    QImageReader reader(filePath);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > box.width() || full.height() > box.height()))
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(image)));
    const QPixmap result = *pixmap;
    const qint64 cost = qint64(pixmap->width()) * pixmap->height() * std::max(1, pixmap->depth() / 8);
    m_cache.insert(key, pixmap, cost);
    return result;
}
