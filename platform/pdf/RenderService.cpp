#include "platform/pdf/RenderService.h"

#include "platform/pdf/PdfDocument.h"

#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Page images are never larger than this: a page that large at that scale is rendered smaller and drawn
// scaled up.
constexpr double maximumSide = 8192.0;

// How long rendering rests before the memory of dropped page images goes back to the system.
constexpr int restMilliseconds = 1000;

} // namespace

int RenderService::defaultWorkerCount()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

RenderService::RenderService(const QString& path, int workerCount, qint64 cacheBytes, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_cache(cacheBytes)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(restMilliseconds);
    connect(&m_rest, &QTimer::timeout, this, &RenderService::releaseFreedMemory);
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
}

RenderService::Key RenderService::keyFor(const Request& request)
{
    return {request.page, std::lround(request.pixelsPerPoint * 1024.0)};
}

void RenderService::request(const std::vector<Request>& requests)
{
    std::vector<Request> wanted;
    for (const Request& request : requests)
        if (!m_cache.contains(request.page, request.pixelsPerPoint))
            wanted.push_back(request);
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        for (const Request& request : wanted) {
            const Key key = keyFor(request);
            const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
                                            [&](const Request& other) { return keyFor(other) == key; });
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
                malloc_trim(0);
                continue;
            }
            request = m_queue.front();
            m_queue.pop_front();
            m_underway.insert(keyFor(request));
        }
        QImage image;
        if (document) {
            const double side = std::max(request.pageSize.width(), request.pageSize.height());
            const double resolution = side > 0 ? std::min(request.pixelsPerPoint, maximumSide / side) : 0;
            if (resolution > 0)
                image = document->render(request.page, resolution, &m_stopping);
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

// Page images are allocated by the workers and freed here, when the cache drops them, into the allocator
// arenas of the threads that rendered them. The C library keeps that memory for its own reuse, so a view
// that has turned through a book would hold tens of megabytes above the cache's cap for good. Once
// rendering rests, a worker (so that painting never waits for it) hands what is free back to the system.
void RenderService::releaseFreedMemory()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_queue.empty() || !m_underway.empty())
            return;
        m_releaseWanted = true;
    }
    m_wake.notify_one();
}

} // namespace platform
