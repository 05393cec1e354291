#include "platform/pdf/RenderService.h"

#include "platform/pdf/PageImagePool.h"
#include "platform/pdf/PdfDocument.h"

#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cmath>

namespace platform
{

namespace
{

    // Page images are never larger than this: a page that large at that scale is rendered smaller and drawn
    // scaled up.
    constexpr double maximumSide = 8192.0;

    // How long rendering rests before the cache shrinks and the memory of dropped page images goes back to the
    // system.
    constexpr int restMilliseconds = 1000;

    // How long the memory of a closed book's page images waits for the next book to be opened.
    constexpr std::chrono::seconds closedBookMemoryKept(5);

    double renderedResolution(const RenderService::Request& request)
    {
        const double side = std::max(request.pageSize.width(), request.pageSize.height());
        return side > 0 ? std::min(request.pixelsPerPoint, maximumSide / side) : 0;
    }

} // namespace

int RenderService::defaultWorkerCount()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

RenderService::RenderService(const QString& path, int workerCount, qint64 cacheBytes, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_cacheCap(cacheBytes)
    , m_cache(cacheBytes)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(restMilliseconds);
    connect(&m_rest, &QTimer::timeout, this, &RenderService::rest);
    for (int i = 0; i < std::max(1, workerCount); ++i)
        m_workers.emplace_back([this] { work(); });
}

RenderService::~RenderService()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    // The images of the cache go to the pool as the cache goes: a book opened next draws into their memory.
    PageImagePool::shared().releaseWhenIdle(closedBookMemoryKept);
}

RenderService::Key RenderService::keyFor(const Request& request)
{
    return { request.page, std::lround(request.pixelsPerPoint * 1024.0) };
}

qint64 RenderService::imageBytes(const Request& request)
{
    const QSizeF pixels = request.pageSize * renderedResolution(request);
    return qint64(std::ceil(pixels.width())) * qint64(std::ceil(pixels.height())) * 4;
}

void RenderService::request(const std::vector<Request>& requests)
{
    std::vector<Request> wanted;
    std::vector<std::pair<int, double>> pages;
    qint64 bytes = 0;
    for (const Request& request : requests) {
        pages.emplace_back(request.page, request.pixelsPerPoint);
        bytes += imageBytes(request);
        if (!m_cache.contains(request.page, request.pixelsPerPoint))
            wanted.push_back(request);
    }
    // Sized by what is asked for, so that turning page after page takes no more memory than resting on one; the
    // images shown in place of those still to come stay until these arrive.
    m_cache.setCapacity(std::min(bytes, m_cacheCap), pages);
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        for (const Request& request : wanted) {
            const Key key = keyFor(request);
            const bool queued = std::any_of(
                m_queue.begin(), m_queue.end(), [&](const Request& other) { return keyFor(other) == key; });
            if (!queued && !m_underway.count(key))
                m_queue.push_back(request);
        }
    }
    m_wake.notify_all();
}

int RenderService::outstanding() const
{
    std::lock_guard lock(m_mutex);
    return int(m_queue.size() + m_underway.size());
}

void RenderService::work()
{
    // Opened on this thread: a document belongs to the thread that uses it.
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(m_path);
    while (true) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty() || m_releaseWanted; });
            if (m_stopping)
                return;
            if (m_queue.empty()) {
                m_releaseWanted = false;
                lock.unlock();
                PageImagePool::shared().release();
                malloc_trim(0);
                continue;
            }
            request = m_queue.front();
            m_queue.pop_front();
            m_underway.insert(keyFor(request));
        }
        QImage image;
        if (document) {
            const double resolution = renderedResolution(request);
            // Into memory that a dropped image left, rather than the fresh memory the engine takes for each
            // page: the engine's own goes back to this thread's allocator, to be taken again for the next page.
            if (resolution > 0)
                image = PageImagePool::shared().copy(document->render(request.page, resolution, &m_stopping));
        }
        if (m_stopping)
            return;
        // Queued to the service's own thread: dropped if the service is destroyed before it runs.
        QMetaObject::invokeMethod(
            this, [this, request, image = std::move(image)]() mutable { deliver(request, std::move(image)); },
            Qt::QueuedConnection);
    }
}

void RenderService::deliver(Request request, QImage image)
{
    bool resting = false;
    {
        std::lock_guard lock(m_mutex);
        m_underway.erase(keyFor(request));
        resting = m_queue.empty() && m_underway.empty();
    }
    if (resting)
        m_rest.start();
    if (image.isNull())
        return;
    m_cache.insert(request.page, request.pixelsPerPoint, image);
    emit pageRendered(request.page, request.pixelsPerPoint);
}

// While pages are rendered, the memory of the images the cache drops is kept for the next ones. Once rendering
// rests, the cache lets go of the images it kept past its capacity for the view to show meanwhile, and the
// memory goes back to the system. The engine's working memory, left in the allocator arenas of the workers,
// is handed back too. The hand-back is a worker's, so that painting never waits for it.
void RenderService::rest()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_queue.empty() || !m_underway.empty())
            return;
        m_releaseWanted = true;
    }
    m_cache.shrink();
    m_wake.notify_one();
}

} // namespace platform
