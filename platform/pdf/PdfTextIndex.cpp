#include "platform/pdf/PdfTextIndex.h"

#include "platform/pdf/PdfDocument.h"

#include <QThread>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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

    // The workers still running, also those of indexes already gone, which finish their page on their own.
    // The process waits for them as it ends, before the libraries they may be in the middle of are torn down.
    class RunningWorkers
    {
    public:
        static RunningWorkers& shared()
        {
            static RunningWorkers workers;
            return workers;
        }

        void add()
        {
            const std::lock_guard lock(m_mutex);
            ++m_count;
        }

        void remove()
        {
            const std::lock_guard lock(m_mutex);
            if (--m_count == 0)
                m_none.notify_all();
        }

        ~RunningWorkers()
        {
            std::unique_lock lock(m_mutex);
            m_none.wait(lock, [this] { return m_count == 0; });
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_none;
        int m_count = 0;
    };

} // namespace

// A page's text lies in the index's blocks, and is never destroyed.
static_assert(std::is_trivially_destructible_v<PdfPageText>);

struct PdfTextIndex::Pages {
    Pages(QString path, int workerCount)
        : path(std::move(path))
        , workerCount(workerCount)
    {
    }

    ~Pages()
    {
        for (const auto& [block, bytes] : blocks)
            munmap(block, bytes);
    }

    // Memory for the pages' texts, under the lock.
    std::byte* allocate(size_t bytes)
    {
        bytes = (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        if (blocks.empty() || blockUsed + bytes > blocks.back().second) {
            const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
            const size_t size = std::max(blockBytes, (bytes + pageSize - 1) / pageSize * pageSize);
            void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED)
                throw std::bad_alloc();
            blocks.emplace_back(static_cast<std::byte*>(block), size);
            blockUsed = 0;
        }
        std::byte* memory = blocks.back().first + blockUsed;
        blockUsed += bytes;
        return memory;
    }

    // Tells waiters that something they wait for may have come.
    void progress()
    {
        ++changes;
        changes.notify_all();
    }

    const QString path;
    const int workerCount;
    // Among the workers: how many could not open the document, the next page to read, the memory.
    std::mutex mutex;
    int failedOpenings = 0;
    int nextPage = 0;
    // The pages' texts lie in blocks mapped apart from the C library's arenas, in which reading a page leaves
    // much short-lived memory: those arenas can then give all of it back once the reading is done, with no
    // text in between to hold it.
    std::vector<std::pair<std::byte*, size_t>> blocks;
    size_t blockUsed = 0;
    // One text for each page once read, set before the number of pages is; that number is -1 until a
    // worker has opened the document, 0 when none could.
    std::atomic<const PdfPageText*>* texts = nullptr;
    std::atomic<int> pageCount = -1;
    // Counts what a waiter may want to look at again.
    std::atomic<unsigned> changes = 0;
    std::atomic<bool> stopping = false;
};

int PdfTextIndex::defaultWorkerCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

PdfTextIndex::PdfTextIndex(QString path, int workerCount)
    : m_pages(std::make_shared<Pages>(std::move(path), std::max(1, workerCount)))
{
}

PdfTextIndex::~PdfTextIndex()
{
    m_pages->stopping = true;
}

void PdfTextIndex::start()
{
    if (m_started)
        return;
    m_started = true;
    for (int i = 0; i < m_pages->workerCount; ++i) {
        RunningWorkers::shared().add();
        std::thread([pages = m_pages]() mutable {
            work(pages);
            pages.reset();
            RunningWorkers::shared().remove();
        }).detach();
    }
}

const PdfPageText* PdfTextIndex::page(int index, const std::atomic<bool>& stop) const
{
    while (true) {
        const unsigned seen = m_pages->changes.load();
        if (stop)
            return nullptr;
        const int count = m_pages->pageCount.load();
        if (count >= 0) {
            if (index < 0 || index >= count)
                return nullptr;
            if (const PdfPageText* text = m_pages->texts[index].load())
                return text;
        }
        m_pages->changes.wait(seen);
    }
}

bool PdfTextIndex::isRead(int index) const
{
    const int count = m_pages->pageCount;
    return count >= 0 && index >= 0 && index < count && m_pages->texts[index].load();
}

void PdfTextIndex::wakeWaiters() const
{
    m_pages->progress();
}

size_t PdfTextIndex::memoryBytes() const
{
    const std::lock_guard lock(m_pages->mutex);
    size_t bytes = sizeof(*this) + sizeof(Pages) + m_pages->blocks.capacity() * sizeof(m_pages->blocks[0]);
    for (const auto& block : m_pages->blocks)
        bytes += block.second;
    return bytes;
}

void PdfTextIndex::work(const std::shared_ptr<Pages>& pages)
{
    lowerPriority();
    // Opened on this thread: a document belongs to the thread that uses it.
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(pages->path);
    {
        const std::lock_guard lock(pages->mutex);
        if (document && pages->pageCount < 0) {
            const int count = document->pageCount();
            pages->texts = reinterpret_cast<std::atomic<const PdfPageText*>*>(
                pages->allocate(size_t(count) * sizeof(std::atomic<const PdfPageText*>)));
            std::uninitialized_value_construct_n(pages->texts, count);
            pages->pageCount = count;
        } else if (!document && ++pages->failedOpenings == pages->workerCount) {
            pages->pageCount = std::max(pages->pageCount.load(), 0);
        }
    }
    pages->progress();
    while (document) {
        int index = 0;
        {
            const std::lock_guard lock(pages->mutex);
            if (pages->stopping || pages->nextPage >= pages->pageCount)
                break;
            index = pages->nextPage++;
        }
        const std::vector<PdfTextWord> words = document->textWords(index, &pages->stopping);
        if (pages->stopping)
            break;
        const PdfPageText text(words, [&pages](size_t bytes) {
            const std::lock_guard lock(pages->mutex);
            return pages->allocate(bytes);
        });
        {
            const std::lock_guard lock(pages->mutex);
            pages->texts[index] = new (pages->allocate(sizeof(PdfPageText))) PdfPageText(text);
        }
        pages->progress();
    }
}

} // namespace platform
