#include "viewer/AltPDFView.h"

#include "platform/pdf/AltPdfDocument.h"
#include "viewer/AltPDFViewDelegate.h"

#include <algorithm>
#include <cmath>

namespace
{

// A4 in points: the size of a page that cannot be read in a book whose first page cannot be read either.
const QSizeF defaultPageSize(595, 842);
// Tolerance for a zoom that lies on a step.
constexpr double stepSlack = 1e-9;

} // namespace

AltPDFView::AltPDFView() = default;

AltPDFView::~AltPDFView() = default;

QImage AltPDFView::repForPageIndex(qint32 index)
{
    if (!m_doc)
        return {};
    m_renderedIndex = index;
    if (m_fitsPage)
        m_zoomFactor = fittedZoom(index);
    QImage rep = m_doc->render(index, m_zoomFactor);
    if (rep.isNull()) {
        const QSizeF points = shownPageSize(index);
        const auto side = [this](double length) {
            return qint32(std::clamp(std::trunc(std::trunc(length) * m_zoomFactor), 1.0,
                double(platform::AltPdfDocument::maximumImageSide)));
        };
        if (m_delegate)
            m_delegate->altViewPageCannotBeShown(side(points.width()), side(points.height()));
        return {};
    }
    if (m_delegate)
        m_delegate->altViewPageRep(rep, rep.width(), rep.height());
    return rep;
}

void AltPDFView::loadPath(const QString& path)
{
    m_zoomFactor = initialZoom;
    m_fitsPage = true;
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
        setZoomFactor(std::min((std::floor(m_zoomFactor / zoomStep + stepSlack) + 1) * zoomStep, maximumZoom));
}

void AltPDFView::zoomOut()
{
    if (m_zoomFactor > minimumZoom)
        setZoomFactor(std::max((std::ceil(m_zoomFactor / zoomStep - stepSlack) - 1) * zoomStep, minimumZoom));
}

void AltPDFView::setAvailableSize(QSize pixels)
{
    m_availableSize = pixels;
    if (m_fitsPage && m_doc && m_renderedIndex >= 0 && fittedZoom(m_currentPageIndex) != m_zoomFactor)
        repForPageIndex(m_currentPageIndex);
}

QSizeF AltPDFView::shownPageSize(qint32 index) const
{
    // Its neighbours may be as unreadable as it is: the first page stands for the book's page size.
    for (qint32 page : { index, 0 }) {
        const QSizeF size = m_doc->pageSize(page);
        if (size.width() >= 1 && size.height() >= 1)
            return size;
    }
    return defaultPageSize;
}

double AltPDFView::fittedZoom(qint32 index) const
{
    if (m_availableSize.isEmpty())
        return m_zoomFactor;
    const QSizeF points = shownPageSize(index);
    const double zoom = std::min(
        m_availableSize.width() / std::trunc(points.width()), m_availableSize.height() / std::trunc(points.height()));
    return std::clamp(zoom, minimumZoom, maximumZoom);
}

void AltPDFView::setZoomFactor(double zoomFactor)
{
    // A book that did not open has no zoom to change.
    if (m_pageCount <= 0)
        return;
    m_fitsPage = false;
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
