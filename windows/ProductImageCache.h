#pragma once

#include <QCache>
#include <QPixmap>
#include <QSize>
#include <QString>

// Cover images decoded once at the size they are shown in, shared by every cover view. Cover
// files are written once and never replaced, so an entry stays good for the whole run; the cache
// holds at most costLimit() bytes of pixels and drops the least recently used beyond that.
class ProductImageCache {
public:
    static ProductImageCache& shared();

    // The image in the file, scaled down to fit `box` (device pixels) with its proportions kept;
    // null when the file is missing or holds no image.
    QPixmap pixmap(const QString& filePath, const QSize& box);
    qint64 costLimit() const { return m_cache.maxCost(); }
    qint64 totalCost() const { return m_cache.totalCost(); }
    void clear() { m_cache.clear(); }

private:
    ProductImageCache();
    QCache<QString, QPixmap> m_cache;
};
