#pragma once

#include "platform/pdf/PdfPageText.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>

namespace platform
{

// The text of every page of one PDF file, read once in the background and kept for as long as the index
// lives, so that a search reads memory rather than the file. Reading starts at the first `start` and goes
// through the pages in order on several workers, each with a document of its own, at a lower scheduling
// priority than the threads that render and paint; a worker lets its document go when no page is left.
// Pages read are never changed, so that any thread may read them.
//
// Neither waiting for a page nor destroying the index takes a lock that a worker holds or waits for a
// worker: a worker of low priority that lost its processor would hold up a search, the main thread
// cancelling it, or the window closing.
class PdfTextIndex
{
public:
    static int defaultWorkerCount();

    explicit PdfTextIndex(QString path, int workerCount = defaultWorkerCount());
    // Stops the reading and returns at once: the workers hold the pages read with them, abandon the page
    // they are reading, and the last of them frees what they shared.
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
    // What the workers share with the index.
    struct Pages;
    static void work(const std::shared_ptr<Pages>& pages);

    std::shared_ptr<Pages> m_pages;
    bool m_started = false;
};

} // namespace platform
