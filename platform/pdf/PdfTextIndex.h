#pragma once

#include "platform/pdf/PdfPageText.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform
{

// The text of every page of one PDF file, read once in the background and kept for as long as the index
// lives, so that a search reads memory rather than the file. Reading starts at the first `start` and goes
// through the pages in order on several workers, each with a document of its own, at a lower scheduling
// priority than the threads that render and paint; a worker lets its document go when no page is left.
// Pages read are never changed, so that any thread may read them.
//
// Waiting for a page takes no lock that a worker holds: a worker of low priority that lost its processor
// while holding one would hold up a search, and the main thread cancelling it.
class PdfTextIndex
{
public:
    static int defaultWorkerCount();

    explicit PdfTextIndex(QString path, int workerCount = defaultWorkerCount());
    // Stops the reading; pages being read are abandoned.
    ~PdfTextIndex();
    PdfTextIndex(const PdfTextIndex&) = delete;
    PdfTextIndex& operator=(const PdfTextIndex&) = delete;

    // Starts reading the pages; later calls do nothing.
    void start();
    // The page's text, waiting until it has been read. None when the document has no such page (none at all
    // when it cannot be opened), and none at once when `stop` is raised: raise it, then `wakeWaiters`.
    const PdfPageText* page(int index, const std::atomic<bool>& stop) const;
    void wakeWaiters() const;
    // Whether the page's text has been read, without waiting.
    bool isRead(int index) const;
    // What the index takes in memory so far (it waits for the workers' lock).
    size_t memoryBytes() const;

private:
    void work();
    // Memory for the pages' texts, under the lock.
    std::byte* allocate(size_t bytes);
    // Tells waiters that something they wait for may have come.
    void progress() const;

    QString m_path;
    int m_workerCount;
    // Among the workers: how many could not open the document, the next page to read, the memory.
    mutable std::mutex m_mutex;
    int m_failedOpenings = 0;
    int m_nextPage = 0;
    // The pages' texts lie in blocks mapped apart from the C library's arenas, in which reading a page leaves
    // much short-lived memory: those arenas can then give all of it back once the reading is done, with no
    // text in between to hold it.
    std::vector<std::pair<std::byte*, size_t>> m_blocks;
    size_t m_blockUsed = 0;
    // One text for each page once read, set before the number of pages is; that number is -1 until a
    // worker has opened the document, 0 when none could.
    std::atomic<const PdfPageText*>* m_pages = nullptr;
    std::atomic<int> m_pageCount = -1;
    // Counts what a waiter may want to look at again.
    mutable std::atomic<unsigned> m_progress = 0;
    std::atomic<bool> m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace platform
