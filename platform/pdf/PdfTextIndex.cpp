#include "platform/pdf/PdfTextIndex.h"

#include "platform/pdf/PdfDocument.h"

#include <QThread>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace platform
{

namespace
{

    // How much nicer than the rest of the program a reading worker is: a rendering or painting thread that
    // wants a processor gets nearly all of it.
    constexpr int readingNiceness = 10;

    constexpr size_t blockBytes = 1 << 20;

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
    m_pages.clear();
    for (const auto& [block, bytes] : m_blocks)
        munmap(block, bytes);
}

void PdfTextIndex::start()
{
    if (!m_workers.empty())
        return;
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
    return &*m_pages[size_t(index)];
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
    size_t bytes = sizeof(*this) + m_pages.capacity() * sizeof(m_pages[0]) + m_blocks.capacity() * sizeof(m_blocks[0]);
    for (const auto& block : m_blocks)
        bytes += block.second;
    return bytes;
}

std::byte* PdfTextIndex::allocate(size_t bytes)
{
    // Every part of a page's text is aligned for its numbers.
    bytes = (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (m_blocks.empty() || m_blockUsed + bytes > m_blocks.back().second) {
        const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
        const size_t size = std::max(blockBytes, (bytes + pageSize - 1) / pageSize * pageSize);
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        m_blocks.emplace_back(static_cast<std::byte*>(block), size);
        m_blockUsed = 0;
    }
    std::byte* memory = m_blocks.back().first + m_blockUsed;
    m_blockUsed += bytes;
    return memory;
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
            const std::vector<PdfTextWord> words = document->textWords(index, &m_stopping);
            if (m_stopping)
                break;
            const PdfPageText text(words, [this](size_t bytes) {
                const std::lock_guard lock(m_mutex);
                return allocate(bytes);
            });
            {
                const std::lock_guard lock(m_mutex);
                m_pages[size_t(index)] = text;
            }
            m_changed.notify_all();
        }
    }
}

} // namespace platform
