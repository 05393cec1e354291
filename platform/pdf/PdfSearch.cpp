#include "platform/pdf/PdfSearch.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfSearchDelegate.h"
#include "platform/pdf/PdfSelection.h"

#include <QElapsedTimer>

#include <atomic>

namespace platform {

namespace {

// Pages with hits found within this time after a posting are posted together.
constexpr qint64 gatheringMilliseconds = 10;

} // namespace

struct PdfSearch::Run {
    QString path;
    QString text;
    quint64 generation = 0;
    std::atomic<bool> cancelled = false;
};

PdfSearch::PdfSearch(QString path)
    : m_path(std::move(path))
{
}

PdfSearch::~PdfSearch()
{
    cancel();
}

void PdfSearch::begin(const QString& text)
{
    cancel();
    m_finding = true;
    const quint64 generation = ++m_generation;
    if (m_delegate)
        m_delegate->documentDidBeginDocumentFind(this);
    // The delegate may have cancelled it, or started another, meanwhile.
    if (!isCurrent(generation))
        return;
    m_run = std::make_shared<Run>();
    m_run->path = m_path;
    m_run->text = text;
    m_run->generation = generation;
    m_worker = std::thread(work, this, m_run);
}

void PdfSearch::cancel()
{
    m_finding = false;
    if (m_run)
        m_run->cancelled = true;
    // The worker posts to this object until it ends: it must be gone before this object can be.
    if (m_worker.joinable())
        m_worker.join();
    m_run.reset();
}

void PdfSearch::work(PdfSearch* owner, std::shared_ptr<Run> run)
{
    const quint64 generation = run->generation;
    {
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(run->path);
        const int pageCount = document ? document->pageCount() : 0;
        std::vector<PageHits> found;
        QElapsedTimer sincePosted;
        for (int page = 0; page < pageCount && !run->cancelled; ++page) {
            std::vector<QRectF> hits = document->search(page, run->text);
            if (hits.empty())
                continue;
            found.push_back({page, std::move(hits)});
            if (!sincePosted.isValid() || sincePosted.elapsed() >= gatheringMilliseconds) {
                post(owner, generation, found);
                sincePosted.start();
            }
        }
        if (!found.empty())
            post(owner, generation, found);
    }
    if (!run->cancelled)
        QMetaObject::invokeMethod(
            owner, [owner, generation] { owner->deliverEnd(generation); }, Qt::QueuedConnection);
}

void PdfSearch::post(PdfSearch* owner, quint64 generation, std::vector<PageHits>& pages)
{
    QMetaObject::invokeMethod(
        owner, [owner, generation, pages = std::move(pages)] { owner->deliverPages(generation, pages); },
        Qt::QueuedConnection);
    pages.clear();
}

void PdfSearch::deliverPages(quint64 generation, const std::vector<PageHits>& pages)
{
    for (const PageHits& page : pages) {
        if (!isCurrent(generation) || !m_delegate)
            return;
        m_delegate->documentDidBeginPageFind(this, page.pageIndex);
        for (const QRectF& hit : page.hits) {
            if (!isCurrent(generation) || !m_delegate)
                return;
            PdfSelection match;
            match.addRect(page.pageIndex, hit);
            m_delegate->documentDidFindMatch(this, match);
        }
        if (isCurrent(generation) && m_delegate)
            m_delegate->documentDidEndPageFind(this, page.pageIndex);
    }
}

void PdfSearch::deliverEnd(quint64 generation)
{
    if (!isCurrent(generation))
        return;
    m_finding = false;
    // The worker posted this as its last step: it is ending.
    if (m_worker.joinable())
        m_worker.join();
    m_run.reset();
    if (m_delegate)
        m_delegate->documentDidEndDocumentFind(this);
}

} // namespace platform
