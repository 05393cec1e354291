#include "platform/pdf/PdfTextIndex.h"

#include "platform/pdf/PdfDocument.h"

#include <QThread>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <type_traits>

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

// A page's text lies in the index's blocks, and is never destroyed.
static_assert(std::is_trivially_destructible_v<PdfPageText>);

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
    for (std::thread& worker : m_workers)
        worker.join();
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
    while (true) {
        const unsigned seen = m_progress.load();
        if (stop)
            return nullptr;
        const int count = m_pageCount.load();
        if (count >= 0) {
            if (index < 0 || index >= count)
                return nullptr;
            if (const PdfPageText* text = m_pages[index].load())
                return text;
        }
        m_progress.wait(seen);
    }
}

bool PdfTextIndex::isRead(int index) const
{
    const int count = m_pageCount;
    return count >= 0 && index >= 0 && index < count && m_pages[index].load();
}

void PdfTextIndex::wakeWaiters() const
{
    progress();
}

void PdfTextIndex::progress() const
{
    ++m_progress;
    m_progress.notify_all();
}

size_t PdfTextIndex::memoryBytes() const
{
    const std::lock_guard lock(m_mutex);
    size_t bytes = sizeof(*this) + m_blocks.capacity() * sizeof(m_blocks[0]);
    for (const auto& block : m_blocks)
        bytes += block.second;
    return bytes;
}

std::byte* PdfTextIndex::allocate(size_t bytes)
{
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
    // Opened on this thread: a document belongs to the thread that uses it.
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(m_path);
    {
        const std::lock_guard lock(m_mutex);
        if (document && m_pageCount < 0) {
            const int count = document->pageCount();
            m_pages = reinterpret_cast<std::atomic<const PdfPageText*>*>(
                allocate(size_t(count) * sizeof(std::atomic<const PdfPageText*>)));
            std::uninitialized_value_construct_n(m_pages, count);
            m_pageCount = count;
        } else if (!document && ++m_failedOpenings == m_workerCount) {
            m_pageCount = std::max(m_pageCount.load(), 0);
        }
    }
    progress();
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
            m_pages[index] = new (allocate(sizeof(PdfPageText))) PdfPageText(text);
        }
        progress();
    }
}

} // namespace platform
