#include "platform/pdf/PdfSearch.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfSearchDelegate.h"
#include "platform/pdf/PdfSelection.h"

#include <atomic>

namespace platform {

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
        for (int page = 0; page < pageCount && !run->cancelled; ++page) {
            std::vector<QRectF> hits = document->search(page, run->text);
            if (hits.empty())
                continue;
            QMetaObject::invokeMethod(
                owner,
                [owner, generation, page, hits = std::move(hits)] { owner->deliverPage(generation, page, hits); },
                Qt::QueuedConnection);
        }
    }
    if (!run->cancelled)
        QMetaObject::invokeMethod(
            owner, [owner, generation] { owner->deliverEnd(generation); }, Qt::QueuedConnection);
}

void PdfSearch::deliverPage(quint64 generation, int pageIndex, const std::vector<QRectF>& hits)
{
    if (!isCurrent(generation) || !m_delegate)
        return;
    m_delegate->documentDidBeginPageFind(this, pageIndex);
    for (const QRectF& hit : hits) {
        if (!isCurrent(generation) || !m_delegate)
            return;
        PdfSelection match;
        match.addRect(pageIndex, hit);
        m_delegate->documentDidFindMatch(this, match);
    }
    if (isCurrent(generation) && m_delegate)
        m_delegate->documentDidEndPageFind(this, pageIndex);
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
