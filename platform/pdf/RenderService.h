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
    static constexpr qint64 defaultCacheBytes = 160LL * 1024 * 1024;
    // What the cache keeps once rendering rests, besides the images last requested.
    static constexpr qint64 restingCacheBytes = 32LL * 1024 * 1024;

    RenderService(const QString& path, int workerCount = defaultWorkerCount(), qint64 cacheBytes = defaultCacheBytes,
        QObject* parent = nullptr);
    // Stops the workers; a rendering under way is abandoned.
    ~RenderService() override;

    // Queues what is not cached or being rendered already, in this order, in place of every request that
    // has not started. The images of these requests stay in the cache when rendering rests.
    void request(const std::vector<Request>& requests);
    PageImageCache& cache() { return m_cache; }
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
    PageImageCache m_cache;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    std::vector<std::pair<int, double>> m_lastRequested;
    std::set<Key> m_underway;
    bool m_releaseWanted = false;
    QTimer m_rest;
    std::atomic<bool> m_stopping { false };
    std::vector<std::thread> m_workers;
};

} // namespace platform
