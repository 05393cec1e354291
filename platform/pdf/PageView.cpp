/*
 * Shows a PdfDocument's pages in a scroll area: a PageLayout does the geometry, while this class
 * keeps the layout's viewport size and the scroll bars in step with it, schedules render requests
 * and repaints after each change. Changes of mode, scale or page breaks, and resizes, go through
 * relayout, which keeps the same part of the current page in view across the change. Navigation
 * scrolls first and then sets the current page, with m_scrollingToPage set so the scrolling it
 * causes picks no page of its own; otherwise, in a column, scrolling makes the page most in view
 * current.
 */
#include "platform/pdf/PageView.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/RenderService.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr int scrollStep = 40;
constexpr double fitSlack = 1e-6;

} // namespace

PageView::PageView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(scrollStep);
    verticalScrollBar()->setSingleStep(scrollStep);
    // Applied for its scroll bar policy: the layout already starts one page at a time, so no
    // relayout runs.
    setDisplayMode(PageLayout::SinglePage);
    setUpCopying();
}

PageView::~PageView() = default;

void PageView::setDocument(std::shared_ptr<PdfDocument> document)
{
    m_renderService.reset();
    m_document = std::move(document);
    m_words.clear();
    m_pageAvailability.clear();
    m_selection = {};
    m_selectionAnchor.reset();
    std::vector<PdfPageGeometry> pages;
    if (m_document) {
        pages.reserve(size_t(m_document->pageCount()));
        for (int i = 0; i < m_document->pageCount(); ++i)
            pages.push_back(m_document->pageGeometry(i));
        m_renderService = std::make_unique<RenderService>(m_document->path());
        connect(m_renderService.get(), &RenderService::pageRendered, this, [this](int page) {
            // scrollOffset turns document coordinates into viewport ones; only a rendered page now
            // in view repaints, and a page not laid out has an empty rectangle.
            if (m_layout.pageRect(page).translated(scrollOffset()).intersects(QRectF(viewport()->rect())))
                viewport()->update();
        });
    }
    m_layout.setPages(std::move(pages));
    m_layout.setCurrentPage(0);
    m_layout.setViewportSize(viewport()->size());
    updateScrollBars();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    const int previous = m_current;
    // -1 stands for no document; pageChanged goes out only when this differs from before.
    m_current = m_layout.pageCount() > 0 ? 0 : -1;
    scheduleRenderRequests();
    viewport()->update();
    if (m_current != previous)
        emit pageChanged();
}

void PageView::setDisplayMode(DisplayMode mode)
{
    // All pages in a column always scroll: a scroll bar that came and went would change the fitted width.
    setVerticalScrollBarPolicy(mode == PageLayout::SinglePageContinuous ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAsNeeded);
    if (mode == m_layout.displayMode())
        return;
    relayout([&] {
        m_layout.setDisplayMode(mode);
        // One page at a time shows the view's current page; -1 for no document becomes 0.
        m_layout.setCurrentPage(std::max(0, m_current));
    });
}

void PageView::setAutoScales(bool autoScales)
{
    if (autoScales == m_layout.autoScales())
        return;
    relayout([&] {
        // The scale now shown becomes the manual one, so turning automatic scaling off leaves the
        // zoom where it was rather than returning to an earlier manual scale.
        m_layout.setScaleFactor(m_layout.scale());
        m_layout.setAutoScales(autoScales);
    });
}

void PageView::setScaleFactor(double scale)
{
    relayout([&] {
        m_layout.setAutoScales(false);
        m_layout.setScaleFactor(scale);
    });
}

void PageView::setDisplaysPageBreaks(bool pageBreaks)
{
    relayout([&] { m_layout.setDisplaysPageBreaks(pageBreaks); });
}

int PageView::currentPageIndex() const
{
    return m_current;
}

void PageView::goToPage(int index)
{
    // The page made current by scrolling comes back here from whoever hears of the change: scrolling it to its
    // top would undo the scroll.
    if (index < 0 || index >= m_layout.pageCount() || index == m_current)
        return;
    // One page at a time, the layout must switch pages, and the ranges follow, before scrolling
    // can reach the new page.
    if (m_layout.displayMode() == PageLayout::SinglePage) {
        m_layout.setCurrentPage(index);
        updateScrollBars();
    }
    scrollToPageTop(index);
    setCurrentPage(index);
    scheduleRenderRequests();
    viewport()->update();
}

void PageView::goToNextPage()
{
    if (canGoToNextPage())
        goToPage(m_current + 1);
}

void PageView::goToPreviousPage()
{
    if (canGoToPreviousPage())
        goToPage(m_current - 1);
}

void PageView::goToFirstPage()
{
    goToPage(0);
}

void PageView::goToLastPage()
{
    goToPage(m_layout.pageCount() - 1);
}

void PageView::goToStart()
{
    goToPage(0);
    // goToPage does nothing on the current page, so the scroll to the very top happens here in any
    // case.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void PageView::goToEnd()
{
    goToPage(m_layout.pageCount() - 1);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool PageView::canGoToNextPage() const
{
    return m_current >= 0 && m_current + 1 < m_layout.pageCount();
}

bool PageView::canGoToPreviousPage() const
{
    return m_current > 0;
}

void PageView::scrollForward(ScrollStep step)
{
    scrollVertically(true, step);
}

void PageView::scrollBackward(ScrollStep step)
{
    scrollVertically(false, step);
}

void PageView::scrollVertically(bool forward, ScrollStep step)
{
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = forward ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
    // One page at a time, scrolling past either end turns the page instead of stopping.
    if (atEnd && m_layout.displayMode() == PageLayout::SinglePage) {
        turnPage(forward);
        return;
    }
    const int amount = step == ScrollStep::Line ? bar->singleStep() : screenStep(*bar);
    bar->setValue(bar->value() + (forward ? amount : -amount));
}

int PageView::screenStep(const QScrollBar& bar)
{
    // A screenful less one line, so a line stays in view, but never less than half a screen: a
    // view 600 high with 40-pixel lines moves 560, one 60 high moves 30.
    return std::max(bar.pageStep() - bar.singleStep(), bar.pageStep() / 2);
}

void PageView::turnPage(bool forward)
{
    // Zoomed into a column of the text, the reader reads on in the same column of the next page.
    const int across = horizontalScrollBar()->value();
    if (forward && canGoToNextPage()) {
        goToNextPage();
    } else if (!forward && canGoToPreviousPage()) {
        goToPreviousPage();
        // Going back starts at the bottom of the previous page, where reading backwards continues.
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else {
        return;
    }
    // goToPage centred the page across; this puts back the column the reader was in.
    horizontalScrollBar()->setValue(across);
}

void PageView::zoomIn()
{
    if (canZoomIn())
        setScaleFactor(m_layout.nextZoomInScale());
}

void PageView::zoomOut()
{
    if (canZoomOut())
        setScaleFactor(m_layout.nextZoomOutScale());
}

bool PageView::canZoomIn() const
{
    return m_layout.pageCount() > 0 && m_layout.scale() < PageLayout::maximumScale() - 1e-6;
}

bool PageView::canZoomOut() const
{
    return m_layout.pageCount() > 0 && m_layout.scale() > PageLayout::minimumScale() + 1e-6;
}

int PageView::pageAt(QPointF viewportPoint, bool nearest) const
{
    // scrollOffset is minus the scroll position, so subtracting it turns viewport points into
    // document points.
    return m_layout.pageAt(viewportPoint - scrollOffset(), nearest);
}

QPointF PageView::convertToPage(QPointF viewportPoint, int pageIndex) const
{
    return m_layout.toPage(viewportPoint - scrollOffset(), pageIndex);
}

QPointF PageView::convertFromPage(QPointF pagePoint, int pageIndex) const
{
    return m_layout.fromPage(pagePoint, pageIndex) + scrollOffset();
}

QPointF PageView::scrollOffset() const
{
    return {-double(horizontalScrollBar()->value()), -double(verticalScrollBar()->value())};
}

QRectF PageView::visibleArea() const
{
    return QRectF(-scrollOffset(), QSizeF(viewport()->size()));
}

void PageView::relayout(const std::function<void()>& change)
{
    // Where the view stands now, as a share of the current page's rectangle, measured before the change.
    const int anchor = m_current;
    const double scale = m_layout.scale();
    QPointF share(0, 0);
    if (anchor >= 0) {
        // Scrolled to y 1204 on a page whose rectangle starts at 808 and is 792 high, the share is
        // 0.5; it falls outside 0 to 1 when the view starts beside the page.
        const QRectF rect = m_layout.pageRect(anchor);
        if (rect.width() > 0 && rect.height() > 0)
            share = QPointF((horizontalScrollBar()->value() - rect.left()) / rect.width(),
                            (verticalScrollBar()->value() - rect.top()) / rect.height());
    }
    if (change)
        change();
    // Resizes come here with no change, so this is where the layout learns the viewport's new
    // size.
    m_layout.setViewportSize(viewport()->size());
    // Setting the scroll bars calls scrollContentsBy; the flag stops it from choosing a current
    // page from a half-restored position.
    m_scrollingToPage = true;
    // Ranges before values, so the restored position is not clamped to the old document size.
    updateScrollBars();
    if (anchor >= 0) {
        const QRectF rect = m_layout.pageRect(anchor);
        // Doubling the scale in the example puts the page at 1600, 1584 high, and the view back at
        // 1600 + 0.5 × 1584 = 2392.
        horizontalScrollBar()->setValue(int(std::lround(rect.left() + share.x() * rect.width())));
        verticalScrollBar()->setValue(int(std::lround(rect.top() + share.y() * rect.height())));
    }
    m_scrollingToPage = false;
    // The page the view was anchored to may no longer be the one most in view. While it shows whole, or as much of
    // it as the view holds (a pixel aside, lost to rounding the scroll position), it stays the current page.
    if (anchor >= 0 && m_layout.displayMode() == PageLayout::SinglePageContinuous) {
        const QRectF area = visibleArea();
        const QRectF anchorRect = m_layout.pageRect(anchor);
        const double shown = anchorRect.intersected(area).height();
        const int page = m_layout.mostVisiblePage(area);
        // Only when the anchor page shows less than it could and another page shows more does the
        // current page move.
        if (page >= 0 && shown < std::min(anchorRect.height(), area.height()) - 1
            && m_layout.pageRect(page).intersected(area).height() > shown)
            setCurrentPage(page);
    }
    scheduleRenderRequests();
    viewport()->update();
    // Any change of the scale, automatic scaling included, is reported.
    if (m_layout.scale() != scale)
        emit scaleChanged();
}

void PageView::updateScrollBars()
{
    const QSizeF document = m_layout.documentSize();
    const QSize view = viewport()->size();
    // A page fitted to the view may come out a rounding error larger than it: no reason to scroll.
    const auto pixels = [](double length) { return int(std::ceil(length - fitSlack)); };
    // A document 800.0000001 wide in a view 800 wide gives 800 pixels and no horizontal range.
    horizontalScrollBar()->setRange(0, std::max(0, pixels(document.width()) - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, pixels(document.height()) - view.height()));
    // The page steps are the view's size, which screenStep shortens by a line.
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
}

void PageView::scrollToPageTop(int index)
{
    m_scrollingToPage = true;
    const QRectF rect = m_layout.pageRect(index);
    if (m_layout.displayMode() == PageLayout::SinglePage)
        verticalScrollBar()->setValue(0);
    else
        verticalScrollBar()->setValue(int(std::lround(rect.top())));
    // Centred across when the page is wider than the view.
    const int across = int(std::lround(rect.center().x() - viewport()->width() / 2.0));
    // A page narrower than the view gives a negative position, held at 0.
    horizontalScrollBar()->setValue(std::clamp(across, 0, horizontalScrollBar()->maximum()));
    m_scrollingToPage = false;
}

void PageView::setCurrentPage(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    emit pageChanged();
}

void PageView::updateCurrentPageFromScroll()
{
    // Only a column picks its current page from the scroll position, and not while the view
    // scrolls itself to a page.
    if (m_scrollingToPage || m_layout.displayMode() != PageLayout::SinglePageContinuous)
        return;
    const int page = m_layout.mostVisiblePage(visibleArea());
    if (page >= 0)
        setCurrentPage(page);
}

void PageView::resizeEvent(QResizeEvent*)
{
    // A resize keeps the same part of the current page in view, as any other relayout does.
    relayout();
}

void PageView::scrollContentsBy(int, int)
{
    updateCurrentPageFromScroll();
    scheduleRenderRequests();
    viewport()->update();
}

} // namespace platform
