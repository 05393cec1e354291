/*
 * Keys each decoded cover by path and box, so one file shown at two sizes is cached twice. pixmap
 * decodes on the calling thread. cachedPixmap hands the decode to the pool and records the key in
 * m_decoding, and the queued finishDecoding removes the key, caches a non-null result and emits
 * imageDecoded.
 */
#include "windows/ProductImageCache.h"

#include <QImageReader>

namespace {
// About 600 list-sized covers at twice the pixel density.
constexpr qint64 cacheBytes = 24 * 1024 * 1024;
// Two decodes at a time keep up with the fastest scrolling without taking the cores from the rest.
constexpr int decoderThreads = 2;
}

ProductImageCache& ProductImageCache::shared()
{
    // Made on the first call and destroyed at program exit.
    static ProductImageCache cache;
    return cache;
}

ProductImageCache::ProductImageCache()
    : m_cache(cacheBytes)
{
    m_decoders.setMaxThreadCount(decoderThreads);
}

ProductImageCache::~ProductImageCache()
{
    // Queued decodes are dropped and running ones are awaited, because their tasks use this
    // object.
    m_decoders.clear();
    m_decoders.waitForDone();
}

QString ProductImageCache::keyOf(const QString& filePath, const QSize& box)
{
    // For example, "/c/1.jpg" in a 120x180 box gives "/c/1.jpg@120x180".
    return filePath + QLatin1Char('@') + QString::number(box.width()) + QLatin1Char('x')
        + QString::number(box.height());
}

QImage ProductImageCache::decoded(const QString& filePath, const QSize& box)
{
    QImageReader reader(filePath);
    const QSize full = reader.size();
    // The image is scaled while reading only when it is larger in either dimension, and smaller
    // images are never enlarged. For example, 1200x1800 in a 200x200 box reads as 133x200.
    if (full.isValid() && (full.width() > box.width() || full.height() > box.height()))
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Also covers a reader that ignored the scaled size or could not report one.
    if (!image.isNull() && (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QPixmap ProductImageCache::insert(const QString& key, QImage image)
{
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(image)));
    const QPixmap result = *pixmap;
    // Approximate bytes, at least 1 per pixel. For example, 133x200 at 32 bits costs 106400.
    const qint64 cost = qint64(pixmap->width()) * pixmap->height() * std::max(1, pixmap->depth() / 8);
    // QCache owns the pixmap and may delete it at once when its cost exceeds the limit, which is
    // why the result is copied first.
    m_cache.insert(key, pixmap, cost);
    return result;
}

QPixmap ProductImageCache::pixmap(const QString& filePath, const QSize& box)
{
    // An empty box neither decodes nor creates an entry.
    if (box.isEmpty())
        return {};
    const QString key = keyOf(filePath, box);
    if (const QPixmap* hit = m_cache.object(key))
        return *hit;
    QImage image = decoded(filePath, box);
    return image.isNull() ? QPixmap() : insert(key, std::move(image));
}

QPixmap ProductImageCache::cachedPixmap(const QString& filePath, const QSize& box)
{
    if (box.isEmpty())
        return {};
    const QString key = keyOf(filePath, box);
    if (const QPixmap* hit = m_cache.object(key))
        return *hit;
    // Only the first request for a key starts a decode.
    if (!m_decoding.contains(key)) {
        m_decoding.insert(key);
        m_decoders.start([this, filePath, box] {
            QImage image = decoded(filePath, box);
            // Pixmaps belong to the main thread: the image goes there to become one.
            QMetaObject::invokeMethod(
                this,
                [this, filePath, box, image = std::move(image)]() mutable {
                    finishDecoding(filePath, box, std::move(image));
                },
                Qt::QueuedConnection);
        });
    }
    return {};
}

void ProductImageCache::finishDecoding(const QString& filePath, const QSize& box, QImage image)
{
    const QString key = keyOf(filePath, box);
    // Removed even when the decode failed; a null image is not cached, so a later request decodes
    // again.
    m_decoding.remove(key);
    const QPixmap pixmap = image.isNull() ? QPixmap() : insert(key, std::move(image));
    Q_EMIT imageDecoded(filePath, box, pixmap);
}
