/*
 * Places a document's pages in the scrolled area of a page view, from their geometries, the
 * display mode, the scale settings, page-break spacing, the viewport size and the current page.
 * Every setter stores its input and clears the cached column tops, so the next columnTops call
 * lays the column out again; setPages also forgets the widest page. scale() derives the automatic
 * scale from the viewport, and documentSize, pageRect, pagesIn and pageAt all build on it and on
 * the tops, searching the sorted tops to find pages by position.
 */
#include "platform/pdf/PageLayout.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Used for both the margin around the pages and the gap between them, unscaled, so it stays this
// many document pixels at any zoom.
constexpr double pageBreakSpace = 8.0;
// Tolerance for comparing scales with the zoom steps.
constexpr double stepSlack = 1e-6;

} // namespace

const std::vector<double>& PageLayout::zoomSteps()
{
    // Kept ascending: the zoom step searches and the minimum and maximum scales rely on that
    // order.
    static const std::vector<double> steps{0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
    return steps;
}

void PageLayout::setPages(std::vector<PdfPageGeometry> pages)
{
    m_pages = std::move(pages);
    // With no pages the current page becomes 0, so every method that indexes with it checks for an
    // empty document first.
    m_current = std::clamp(m_current, 0, std::max(0, pageCount() - 1));
    m_tops.clear();
    m_widest = -1;
}

void PageLayout::setDisplayMode(DisplayMode mode)
{
    m_displayMode = mode;
    m_tops.clear();
}

void PageLayout::setAutoScales(bool autoScales)
{
    m_autoScales = autoScales;
    m_tops.clear();
}

void PageLayout::setScaleFactor(double scale)
{
    m_scale = std::clamp(scale, minimumScale(), maximumScale());
    m_tops.clear();
}

void PageLayout::setDisplaysPageBreaks(bool pageBreaks)
{
    m_pageBreaks = pageBreaks;
    m_tops.clear();
}

void PageLayout::setViewportSize(QSizeF size)
{
    m_viewport = size;
    m_tops.clear();
}

void PageLayout::setCurrentPage(int index)
{
    m_current = std::clamp(index, 0, std::max(0, pageCount() - 1));
    m_tops.clear();
}

double PageLayout::margin() const
{
    return m_pageBreaks ? pageBreakSpace : 0.0;
}

double PageLayout::gap() const
{
    return m_pageBreaks ? pageBreakSpace : 0.0;
}

double PageLayout::widestPage() const
{
    if (m_widest < 0) {
        m_widest = 0;
        for (const PdfPageGeometry& page : m_pages)
            m_widest = std::max(m_widest, page.displaySize().width());
    }
    return m_widest;
}

double PageLayout::scale() const
{
    if (!m_autoScales || m_pages.empty())
        return m_scale;
    // Room inside the side margins; with a viewport 800 wide and a widest page of 612 points, the
    // column scale is 784 / 612, about 1.28.
    const double width = m_viewport.width() - 2 * margin();
    if (m_displayMode == SinglePageContinuous) {
        const double widest = widestPage();
        return widest > 0 && width > 0 ? width / widest : m_scale;
    }
    // One page at a time, the scale fits the whole current page: a 612 by 792 page in an 800 by
    // 600 view gives min(784 / 612, 584 / 792), about 0.74. Degenerate sizes keep the manual
    // scale.
    const QSizeF size = m_pages[size_t(m_current)].displaySize();
    const double height = m_viewport.height() - 2 * margin();
    if (size.width() <= 0 || size.height() <= 0 || width <= 0 || height <= 0)
        return m_scale;
    return std::min(width / size.width(), height / size.height());
}

double PageLayout::nextZoomInScale() const
{
    // The slack stops a scale that equals a step but for rounding from stepping to that same step;
    // past the last step the maximum is returned. From 1.28, zooming in gives 1.5 and zooming out
    // 1.25.
    const double current = scale();
    for (double step : zoomSteps())
        if (step > current + stepSlack)
            return step;
    return maximumScale();
}

double PageLayout::nextZoomOutScale() const
{
    const double current = scale();
    const auto& steps = zoomSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < current - stepSlack)
            return *it;
    return minimumScale();
}

const std::vector<double>& PageLayout::columnTops() const
{
    if (m_tops.size() == m_pages.size())
        return m_tops;
    m_tops.resize(m_pages.size());
    const double s = scale();
    // The first top is the margin; each next one adds the scaled height and the gap, so 792-point
    // pages at scale 1 get tops 8, 808, 1608.
    double y = margin();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        m_tops[i] = y;
        y += m_pages[i].displaySize().height() * s + gap();
    }
    return m_tops;
}

QSizeF PageLayout::documentSize() const
{
    if (m_pages.empty())
        return {0, 0};
    const double s = scale();
    if (m_displayMode == SinglePage) {
        // One page at a time, the area is at least the viewport, so a smaller page can be centred
        // in it.
        const QSizeF page = m_pages[size_t(m_current)].displaySize() * s;
        return {std::max(m_viewport.width(), page.width() + 2 * margin()),
                std::max(m_viewport.height(), page.height() + 2 * margin())};
    }
    const auto& tops = columnTops();
    const double height = tops.back() + m_pages.back().displaySize().height() * s + margin();
    return {std::max(m_viewport.width(), widestPage() * s + 2 * margin()), height};
}

bool PageLayout::isLaidOut(int index) const
{
    if (index < 0 || index >= pageCount())
        return false;
    return m_displayMode == SinglePageContinuous || index == m_current;
}

QRectF PageLayout::pageRect(int index) const
{
    if (!isLaidOut(index))
        return {};
    const double s = scale();
    const QSizeF size = m_pages[size_t(index)].displaySize() * s;
    const QSizeF document = documentSize();
    const double x = (document.width() - size.width()) / 2;
    if (m_displayMode == SinglePage)
        return {QPointF(x, (document.height() - size.height()) / 2), size};
    return {QPointF(x, columnTops()[size_t(index)]), size};
}

std::vector<int> PageLayout::pagesIn(const QRectF& area) const
{
    std::vector<int> result;
    if (m_pages.empty())
        return result;
    if (m_displayMode == SinglePage) {
        if (pageRect(m_current).intersects(area))
            result.push_back(m_current);
        return result;
    }
    const auto& tops = columnTops();
    // The first page whose bottom lies below the area's top.
    auto first = std::upper_bound(tops.begin(), tops.end(), area.top()) - tops.begin();
    // Step back to the last page whose top lies at or above the area's top, since it may still
    // reach into the area; the loop ends at the first page starting below the area.
    first = std::max<std::ptrdiff_t>(0, first - 1);
    for (auto i = int(first); i < pageCount(); ++i) {
        const QRectF rect = pageRect(i);
        if (rect.top() > area.bottom())
            break;
        if (rect.intersects(area))
            result.push_back(i);
    }
    return result;
}

int PageLayout::pageAt(QPointF point, bool nearest) const
{
    if (m_pages.empty())
        return -1;
    if (m_displayMode == SinglePage) {
        const QRectF rect = pageRect(m_current);
        return rect.contains(point) || nearest ? m_current : -1;
    }
    const auto& tops = columnTops();
    auto index = int(std::upper_bound(tops.begin(), tops.end(), point.y()) - tops.begin()) - 1;
    index = std::max(0, index);
    const QRectF rect = pageRect(index);
    if (rect.contains(point))
        return index;
    if (!nearest)
        return -1;
    // In the gap below a page, the next page may be closer.
    if (point.y() > rect.bottom() && index + 1 < pageCount()) {
        const QRectF next = pageRect(index + 1);
        // Nearer the next page's top than this page's bottom; a tie keeps the upper page.
        if (next.top() - point.y() < point.y() - rect.bottom())
            return index + 1;
    }
    return index;
}

int PageLayout::mostVisiblePage(const QRectF& area) const
{
    int best = -1;
    double bestHeight = 0;
    for (int index : pagesIn(area)) {
        const double height = pageRect(index).intersected(area).height();
        if (best < 0 || height > bestHeight) {
            best = index;
            bestHeight = height;
        }
    }
    return best;
}

QPointF PageLayout::toPage(QPointF point, int index) const
{
    const QRectF rect = pageRect(index);
    const double s = scale();
    // A page not laid out maps its display origin whatever the point; an index outside the pages
    // makes at() throw.
    if (rect.isNull() || s <= 0)
        return m_pages.at(size_t(index)).toPage(QPointF());
    // Undo the placement and the scale to reach display points, which the page geometry turns into
    // page space.
    return m_pages[size_t(index)].toPage((point - rect.topLeft()) / s);
}

QPointF PageLayout::fromPage(QPointF pagePoint, int index) const
{
    const QRectF rect = pageRect(index);
    return rect.topLeft() + m_pages.at(size_t(index)).toDisplay(pagePoint) * scale();
}

} // namespace platform
