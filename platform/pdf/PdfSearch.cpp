#include "platform/pdf/PdfSearch.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfSearchDelegate.h"
#include "platform/pdf/PdfSelection.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

// Pages with hits found within this time after a wake-up wait for the next one.
constexpr qint64 gatheringMilliseconds = 10;

} // namespace

struct PdfSearch::Run {
    struct PageHits {
        int pageIndex;
        std::vector<QRectF> hits;
    };

    QString path;
    QString text;
    // The owner's event counter; it outlives every worker.
    int wakeUp = -1;
    std::atomic<bool> cancelled = false;

    std::mutex mutex;
    // Under the lock: the pages found and not yet collected, and whether the worker went through the document.
    std::vector<PageHits> found;
    bool ended = false;

    void wake() const
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeUp, &one, sizeof one);
    }
};

PdfSearch::PdfSearch(QString path)
    : m_path(std::move(path))
    , m_wakeUp(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_wakeUp >= 0) {
        m_wakeUpNotifier = new QSocketNotifier(m_wakeUp, QSocketNotifier::Read, this);
        connect(m_wakeUpNotifier, &QSocketNotifier::activated, this, [this] { collect(); });
    }
}

PdfSearch::~PdfSearch()
{
    cancel();
    delete m_wakeUpNotifier;
    if (m_wakeUp >= 0)
        ::close(m_wakeUp);
}

void PdfSearch::begin(const QString& text)
{
    cancel();
    auto run = std::make_shared<Run>();
    run->path = m_path;
    run->text = text;
    run->wakeUp = m_wakeUp;
    m_run = run;
    if (m_delegate)
        m_delegate->documentDidBeginDocumentFind(this);
    // The delegate may have cancelled it, or started another, meanwhile.
    if (m_run != run)
        return;
    // Without an event counter nothing could be heard of the worker: the search ends at once, without hits.
    if (m_wakeUp < 0) {
        m_run.reset();
        if (m_delegate)
            m_delegate->documentDidEndDocumentFind(this);
        return;
    }
    m_worker = std::thread(work, run);
}

void PdfSearch::cancel()
{
    if (m_run)
        m_run->cancelled = true;
    if (m_worker.joinable())
        m_worker.join();
    m_run.reset();
}

void PdfSearch::work(std::shared_ptr<Run> run)
{
    {
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(run->path);
        const int pageCount = document ? document->pageCount() : 0;
        bool waiting = false;
        QElapsedTimer sinceWoken;
        for (int page = 0; page < pageCount && !run->cancelled; ++page) {
            std::vector<QRectF> hits = document->search(page, run->text);
            if (!hits.empty()) {
                const std::lock_guard lock(run->mutex);
                run->found.push_back({page, std::move(hits)});
                waiting = true;
            }
            if (waiting && (!sinceWoken.isValid() || sinceWoken.elapsed() >= gatheringMilliseconds)) {
                run->wake();
                sinceWoken.start();
                waiting = false;
            }
        }
    }
    {
        const std::lock_guard lock(run->mutex);
        run->ended = true;
    }
    run->wake();
}

void PdfSearch::collect()
{
    quint64 count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeUp, &count, sizeof count);
    // A worker cancelled meanwhile may have woken this object: its mailbox went with it.
    const std::shared_ptr<Run> run = m_run;
    if (!run)
        return;
    std::vector<Run::PageHits> pages;
    bool ended = false;
    {
        const std::lock_guard lock(run->mutex);
        pages.swap(run->found);
        ended = run->ended;
    }
    // Each call to the delegate may cancel this search or start another.
    for (const Run::PageHits& page : pages) {
        if (m_run != run)
            return;
        if (m_delegate)
            m_delegate->documentDidBeginPageFind(this, page.pageIndex);
        for (const QRectF& hit : page.hits) {
            if (m_run != run)
                return;
            PdfSelection match;
            match.addRect(page.pageIndex, hit);
            if (m_delegate)
                m_delegate->documentDidFindMatch(this, match);
        }
        if (m_run != run)
            return;
        if (m_delegate)
            m_delegate->documentDidEndPageFind(this, page.pageIndex);
    }
    if (!ended || m_run != run)
        return;
    m_worker.join();
    m_run.reset();
    if (m_delegate)
        m_delegate->documentDidEndDocumentFind(this);
}

} // namespace platform
