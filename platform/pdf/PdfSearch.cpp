#include "platform/pdf/PdfSearch.h"

#include "platform/pdf/PdfSearchDelegate.h"
#include "platform/pdf/PdfSelection.h"
#include "platform/pdf/PdfTextFolding.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Pages with hits found within this time after a wake-up wait for the next one.
constexpr qint64 gatheringMilliseconds = 10;

} // namespace

// The event counter through which workers wake the main thread. It is closed once this object and every worker
// have let it go: a worker that ends after this object never writes to a descriptor opened again meanwhile.
struct PdfSearch::WakeUp {
    const int descriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    ~WakeUp()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

struct PdfSearch::Run {
    struct PageHits {
        int pageIndex;
        // Each hit as its rectangles, one for each line.
        std::vector<std::vector<QRectF>> hits;
    };

    std::u16string query;
    std::shared_ptr<const WakeUp> wakeUp;
    std::atomic<bool> cancelled = false;

    std::mutex mutex;
    // Under the lock: the pages found and not yet collected, and whether the worker went through the document.
    std::vector<PageHits> found;
    bool ended = false;

    void wake() const
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeUp->descriptor, &one, sizeof one);
    }
};

PdfSearch::PdfSearch(QString path)
    : m_index(std::make_shared<PdfTextIndex>(std::move(path)))
    , m_wakeUp(std::make_shared<const WakeUp>())
{
    if (m_wakeUp->descriptor >= 0) {
        m_wakeUpNotifier = new QSocketNotifier(m_wakeUp->descriptor, QSocketNotifier::Read, this);
        connect(m_wakeUpNotifier, &QSocketNotifier::activated, this, [this] { collect(); });
    }
}

PdfSearch::~PdfSearch()
{
    cancel();
    delete m_wakeUpNotifier;
}

void PdfSearch::begin(const QString& text)
{
    cancel();
    auto run = std::make_shared<Run>();
    run->query = PdfTextFolding::query(text);
    run->wakeUp = m_wakeUp;
    m_run = run;
    if (m_delegate)
        m_delegate->documentDidBeginDocumentFind(this);
    // The delegate may have cancelled it, or started another, meanwhile.
    if (m_run != run)
        return;
    // Without an event counter nothing could be heard of the worker: the search ends at once, without hits.
    if (m_wakeUp->descriptor < 0) {
        m_run.reset();
        if (m_delegate)
            m_delegate->documentDidEndDocumentFind(this);
        return;
    }
    if (!run->query.empty())
        m_index->start();
    std::thread(work, run, std::shared_ptr<const PdfTextIndex>(m_index)).detach();
}

void PdfSearch::cancel()
{
    if (!m_run)
        return;
    m_run->cancelled = true;
    m_index->wakeWaiters();
    m_run.reset();
}

void PdfSearch::work(std::shared_ptr<Run> run, std::shared_ptr<const PdfTextIndex> index)
{
    bool waiting = false;
    QElapsedTimer sinceWoken;
    const auto wakeUp = [&] {
        run->wake();
        sinceWoken.start();
        waiting = false;
    };
    for (int page = 0; !run->query.empty() && !run->cancelled; ++page) {
        // What was found goes out before the worker waits for a page still being read.
        if (waiting && !index->isRead(page))
            wakeUp();
        const PdfPageText* text = index->page(page, run->cancelled);
        if (!text)
            break;
        std::vector<std::vector<QRectF>> hits = text->find(run->query);
        if (!hits.empty()) {
            const std::lock_guard lock(run->mutex);
            run->found.push_back({page, std::move(hits)});
            waiting = true;
        }
        if (waiting && (!sinceWoken.isValid() || sinceWoken.elapsed() >= gatheringMilliseconds))
            wakeUp();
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
    [[maybe_unused]] const ssize_t read = ::read(m_wakeUp->descriptor, &count, sizeof count);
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
        for (const std::vector<QRectF>& hit : page.hits) {
            if (m_run != run)
                return;
            PdfSelection match;
            for (const QRectF& part : hit)
                match.addRect(page.pageIndex, part);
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
    m_run.reset();
    if (m_delegate)
        m_delegate->documentDidEndDocumentFind(this);
}

} // namespace platform
