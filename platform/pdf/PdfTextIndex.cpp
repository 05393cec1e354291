#include "platform/pdf/PdfTextIndex.h"

#include "platform/pdf/PdfDocument.h"

#include <QThread>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace platform
{

namespace
{

    // How much nicer than the rest of the program a reading worker is: a rendering or painting thread that
    // wants a processor gets nearly all of it.
    constexpr int readingNiceness = 10;

    void lowerPriority()
    {
        const auto thread = id_t(gettid());
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, thread);
        if (errno == 0)
            setpriority(PRIO_PROCESS, thread, std::min(current + readingNiceness, 19));
    }

} // namespace

int PdfTextIndex::defaultWorkerCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

PdfTextIndex::PdfTextIndex(QString path, int workerCount)
    : m_path(std::move(path))
    , m_workerCount(std::max(1, workerCount))
{
}

PdfTextIndex::~PdfTextIndex()
{
    m_stopping = true;
    wakeWaiters();
    for (std::thread& worker : m_workers)
        worker.join();
}

void PdfTextIndex::start()
{
    if (!m_workers.empty())
        return;
    m_working = m_workerCount;
    for (int i = 0; i < m_workerCount; ++i)
        m_workers.emplace_back([this] { work(); });
}

const PdfPageText* PdfTextIndex::page(int index, const std::atomic<bool>& stop) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock,
        [&] { return stop || (m_pageCount >= 0 && (index < 0 || index >= m_pageCount || m_pages[size_t(index)])); });
    if (stop || index < 0 || index >= m_pageCount)
        return nullptr;
    return m_pages[size_t(index)].get();
}

void PdfTextIndex::wakeWaiters() const
{
    // Taken so that a waiter is either waiting, and woken, or has yet to look at its flag.
    {
        const std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

size_t PdfTextIndex::memoryBytes() const
{
    const std::lock_guard lock(m_mutex);
    return sizeof(*this) + m_pages.capacity() * sizeof(m_pages[0]) + m_pageBytes;
}

void PdfTextIndex::work()
{
    lowerPriority();
    {
        // Opened on this thread: a document belongs to the thread that uses it.
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(m_path);
        {
            const std::lock_guard lock(m_mutex);
            if (document && m_pageCount < 0) {
                m_pageCount = document->pageCount();
                m_pages.resize(size_t(m_pageCount));
            } else if (!document && ++m_failedOpenings == m_workerCount) {
                m_pageCount = std::max(m_pageCount, 0);
            }
        }
        m_changed.notify_all();
        while (document) {
            int index = 0;
            {
                const std::lock_guard lock(m_mutex);
                if (m_stopping || m_nextPage >= m_pageCount)
                    break;
                index = m_nextPage++;
            }
            auto text = std::make_unique<const PdfPageText>(document->textWords(index, &m_stopping));
            if (m_stopping)
                break;
            {
                const std::lock_guard lock(m_mutex);
                m_pageBytes += text->memoryBytes();
                m_pages[size_t(index)] = std::move(text);
            }
            m_changed.notify_all();
        }
    }
    bool last = false;
    {
        const std::lock_guard lock(m_mutex);
        last = --m_working == 0;
    }
    // The documents and what reading the pages left free in the workers' allocator arenas go back to the
    // system; the C library would keep that memory for its own reuse.
    if (last && !m_stopping)
        malloc_trim(0);
}

} // namespace platform
