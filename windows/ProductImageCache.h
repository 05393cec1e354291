#pragma once

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

// Cover images decoded once at the size they are shown in, shared by every cover view. Cover
// files are written once and never replaced, so an entry stays good for the whole run; the cache
// holds at most costLimit() bytes of pixels and drops the least recently used beyond that.
//
// Covers of the list are decoded on worker threads (cachedPixmap), so that scrolling never waits for
// a decode; the result is announced on the main thread.
class ProductImageCache : public QObject
{
    Q_OBJECT
public:
    static ProductImageCache& shared();
    ~ProductImageCache() override;

    // The image in the file, scaled down to fit `box` (device pixels) with its proportions kept,
    // decoded here and now when it is not cached; null when the file is missing or holds no image.
    QPixmap pixmap(const QString& filePath, const QSize& box);
    // The cached image, or null while there is none: the file is then decoded on a worker thread (once,
    // however often it is asked for meanwhile) and imageDecoded announces it.
    QPixmap cachedPixmap(const QString& filePath, const QSize& box);
    qint64 costLimit() const { return m_cache.maxCost(); }
    qint64 totalCost() const { return m_cache.totalCost(); }
    void clear() { m_cache.clear(); }

Q_SIGNALS:
    // A decode asked for by cachedPixmap has ended; the pixmap is null when the file holds no image.
    void imageDecoded(const QString& filePath, const QSize& box, const QPixmap& pixmap);

private:
    ProductImageCache();
    static QString keyOf(const QString& filePath, const QSize& box);
    static QImage decoded(const QString& filePath, const QSize& box);
    QPixmap insert(const QString& key, QImage image);
    void finishDecoding(const QString& filePath, const QSize& box, QImage image);

    QCache<QString, QPixmap> m_cache;
    QSet<QString> m_decoding;
    QThreadPool m_decoders;
};
