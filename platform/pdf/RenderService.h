#pragma once

#include "platform/pdf/PageImageCache.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace platform
{

// Renders the pages of one PDF file on worker threads, each with a document of its own, into a cache
// of page images that painting reads. Requests come in priority order and replace those not started
// yet, so that a page scrolled away is never rendered late. Results reach the cache and the
// `pageRendered` signal on the main thread; nothing is delivered once the service is gone.
class RenderService : public QObject
{
    Q_OBJECT
public:
    struct Request {
        int page = 0;
        double pixelsPerPoint = 1.0;
        // The page as displayed, in points: pages too large at that resolution are rendered smaller.
        QSizeF pageSize;
    };

    static int defaultWorkerCount();
    // The cache's cap: the most the pages asked for may take, unless those in view alone take more. At fit page
    // they take a few MB each; zoomed far in on a page of A4, the cap leaves room for the next page only.
    static constexpr qint64 defaultCacheBytes = 64LL * 1024 * 1024;

    RenderService(const QString& path, int workerCount = defaultWorkerCount(), qint64 cacheBytes = defaultCacheBytes,
        QObject* parent = nullptr);
    // Stops the workers; a rendering under way is abandoned.
    ~RenderService() override;

    // The bytes of the image a request renders.
    static qint64 imageBytes(const Request& request);

    // Queues what is not cached or being rendered already, in this order, in place of every request that
    // has not started. From then on the cache holds the images of these requests whatever they take, and others
    // (those painted while these render) only as long as all together take no more than these, up to the cap.
    void request(const std::vector<Request>& requests);
    PageImageCache& cache() { return m_cache; }
    qint64 cacheCap() const { return m_cacheCap; }
    // Requests queued or being rendered.
    int outstanding() const;

signals:
    void pageRendered(int page, double pixelsPerPoint);

private:
    using Key = std::pair<int, long>;
    static Key keyFor(const Request& request);
    void work();
    void deliver(Request request, QImage image);
    void rest();

    QString m_path;
    qint64 m_cacheCap;
    PageImageCache m_cache;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    std::set<Key> m_underway;
    bool m_releaseWanted = false;
    QTimer m_rest;
    std::atomic<bool> m_stopping { false };
    std::vector<std::thread> m_workers;
};

} // namespace platform
