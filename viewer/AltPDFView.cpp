#include "viewer/AltPDFView.h"

#include "platform/pdf/AltPdfDocument.h"
#include "viewer/AltPDFViewDelegate.h"

#include <algorithm>

AltPDFView::AltPDFView() = default;

AltPDFView::~AltPDFView() = default;

QImage AltPDFView::repForPageIndex(qint32 index)
{
    if (!m_doc)
        return {};
    m_renderedIndex = index;
    QImage rep = m_doc->render(index, m_zoomFactor);
    if (rep.isNull())
        return {};
    if (m_delegate)
        m_delegate->altViewPageRep(rep, rep.width(), rep.height());
    return rep;
}

void AltPDFView::loadPath(const QString& path)
{
    m_zoomFactor = initialZoom;
    m_doc = platform::AltPdfDocument::open(path);
    m_pageCount = m_doc ? m_doc->pageCount() : 0;
}

void AltPDFView::unload()
{
    m_doc.reset();
}

void AltPDFView::zoomIn()
{
    if (m_zoomFactor < maximumZoom)
        setZoomFactor(m_zoomFactor + zoomStep);
}

void AltPDFView::zoomOut()
{
    if (m_zoomFactor > minimumZoom)
        setZoomFactor(m_zoomFactor - zoomStep);
}

void AltPDFView::setZoomFactor(double zoomFactor)
{
    // A book that did not open has no zoom to change.
    if (m_pageCount <= 0)
        return;
    m_zoomFactor = zoomFactor;
    repForPageIndex(m_currentPageIndex);
}

void AltPDFView::gotoPageIndex(qint32 index)
{
    if (m_pageCount <= 0)
        return;
    const qint32 page = std::clamp(index, 0, m_pageCount - 1);
    m_currentPageIndex = page;
    if (page != m_renderedIndex)
        repForPageIndex(page);
    if (page != m_reportedIndex) {
        m_reportedIndex = page;
        if (m_delegate)
            m_delegate->altViewPageIndexChanged(page);
    }
}

void AltPDFView::gotoNextPage()
{
    gotoPageIndex(m_currentPageIndex + 1);
}

void AltPDFView::gotoPrevPage()
{
    gotoPageIndex(m_currentPageIndex - 1);
}

std::vector<OutlineEntry> AltPDFView::outlineDicts() const
{
    if (!m_doc)
        return {};
    try {
        std::vector<OutlineEntry> dicts;
        for (const platform::AltPdfOutlineEntry& entry : m_doc->outline())
            // An entry that leads to no page (-1) leads to page 0, which the view brings to the first page.
            dicts.push_back({ entry.title, qint32(quint32(entry.pageIndex) + 1) });
        return dicts;
    } catch (...) {
        return {};
    }
}
