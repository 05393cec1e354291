#include "platform/pdf/PageView.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/RenderService.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

const QColor backgroundColour(110, 110, 110);
const QColor selectionColour(66, 133, 244, 90);
constexpr int wheelStepsPerPage = 120;
constexpr int scrollStep = 40;
constexpr double fitSlack = 1e-6;

double distanceTo(const QRectF& rect, QPointF point)
{
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

// Words of one line, page space (y upward), joined so that the highlight has no gaps between them.
std::vector<QRectF> lineRects(const std::vector<PdfTextBox>& words, int first, int last)
{
    std::vector<QRectF> rects;
    for (int i = first; i <= last; ++i) {
        const QRectF box = words[size_t(i)].bounds;
        if (!rects.empty()) {
            QRectF& line = rects.back();
            const double overlap = std::min(line.bottom(), box.bottom()) - std::max(line.top(), box.top());
            if (box.left() >= line.left() && overlap > 0.5 * std::min(line.height(), box.height())) {
                line = line.united(box);
                continue;
            }
        }
        rects.push_back(box);
    }
    return rects;
}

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
    setDisplayMode(PageLayout::SinglePage);
}

PageView::~PageView() = default;

void PageView::setDocument(std::shared_ptr<PdfDocument> document)
{
    m_renderService.reset();
    m_document = std::move(document);
    m_words.clear();
    m_selection = {};
    m_selectionAnchor.reset();
    std::vector<PdfPageGeometry> pages;
    if (m_document) {
        pages.reserve(size_t(m_document->pageCount()));
        for (int i = 0; i < m_document->pageCount(); ++i)
            pages.push_back(m_document->pageGeometry(i));
        m_renderService = std::make_unique<RenderService>(m_document->path());
        connect(m_renderService.get(), &RenderService::pageRendered, this, [this](int page) {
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
        m_layout.setCurrentPage(std::max(0, m_current));
    });
}

void PageView::setAutoScales(bool autoScales)
{
    if (autoScales == m_layout.autoScales())
        return;
    relayout([&] {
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
    if (atEnd && m_layout.displayMode() == PageLayout::SinglePage) {
        turnPage(forward);
        return;
    }
    const int amount = step == ScrollStep::Line ? bar->singleStep() : bar->pageStep();
    bar->setValue(bar->value() + (forward ? amount : -amount));
}

void PageView::turnPage(bool forward)
{
    if (forward && canGoToNextPage()) {
        goToNextPage();
    } else if (!forward && canGoToPreviousPage()) {
        goToPreviousPage();
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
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

void PageView::setCurrentSelection(const PdfSelection& selection)
{
    m_selection = selection;
    m_selectionAnchor.reset();
    viewport()->update();
}

void PageView::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection = {};
    viewport()->update();
}

int PageView::pageAt(QPointF viewportPoint, bool nearest) const
{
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

void PageView::drawPageOverlay(QPainter&, int) { }

void PageView::redisplay()
{
    viewport()->update();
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
    QPointF share(0, 0);
    if (anchor >= 0) {
        const QRectF rect = m_layout.pageRect(anchor);
        if (rect.width() > 0 && rect.height() > 0)
            share = QPointF((horizontalScrollBar()->value() - rect.left()) / rect.width(),
                            (verticalScrollBar()->value() - rect.top()) / rect.height());
    }
    if (change)
        change();
    m_layout.setViewportSize(viewport()->size());
    m_scrollingToPage = true;
    updateScrollBars();
    if (anchor >= 0) {
        const QRectF rect = m_layout.pageRect(anchor);
        horizontalScrollBar()->setValue(int(std::lround(rect.left() + share.x() * rect.width())));
        verticalScrollBar()->setValue(int(std::lround(rect.top() + share.y() * rect.height())));
    }
    m_scrollingToPage = false;
    scheduleRenderRequests();
    viewport()->update();
}

void PageView::updateScrollBars()
{
    const QSizeF document = m_layout.documentSize();
    const QSize view = viewport()->size();
    // A page fitted to the view may come out a rounding error larger than it: no reason to scroll.
    const auto pixels = [](double length) { return int(std::ceil(length - fitSlack)); };
    horizontalScrollBar()->setRange(0, std::max(0, pixels(document.width()) - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, pixels(document.height()) - view.height()));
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
    if (m_scrollingToPage || m_layout.displayMode() != PageLayout::SinglePageContinuous)
        return;
    const int page = m_layout.mostVisiblePage(visibleArea());
    if (page >= 0)
        setCurrentPage(page);
}

void PageView::scheduleRenderRequests()
{
    if (m_renderRequestsScheduled || !m_renderService)
        return;
    m_renderRequestsScheduled = true;
    // Many changes in one turn of the event loop (a window being resized) make one set of requests.
    QTimer::singleShot(0, this, [this] {
        m_renderRequestsScheduled = false;
        requestRenders();
    });
}

double PageView::pixelsPerPoint() const
{
    return m_layout.scale() * viewport()->devicePixelRatioF();
}

void PageView::requestRenders()
{
    if (!m_renderService || m_layout.pageCount() == 0)
        return;
    std::vector<int> inView = m_layout.pagesIn(visibleArea());
    // The current page first, then the rest of what is in view.
    std::stable_partition(inView.begin(), inView.end(), [this](int page) { return page == m_current; });
    const int first = inView.empty() ? m_current : *std::min_element(inView.begin(), inView.end());
    const int last = inView.empty() ? m_current : *std::max_element(inView.begin(), inView.end());
    std::vector<RenderService::Request> requests;
    const double resolution = pixelsPerPoint();
    qint64 bytes = 0;
    const auto add = [&](int page) {
        const QSizeF size = m_layout.page(page).displaySize();
        requests.push_back({page, resolution, size});
        bytes += qint64(size.width() * resolution) * qint64(size.height() * resolution) * 4;
    };
    for (int page : inView)
        add(page);
    // Then the neighbours, the next ones first, as far as the cache holds them beside the pages in view: a
    // neighbour that pushed a page in view out of the cache would be rendered for nothing.
    for (int neighbour : {last + 1, last + 2, first - 1}) {
        if (neighbour < 0 || neighbour >= m_layout.pageCount()
            || std::find(inView.begin(), inView.end(), neighbour) != inView.end())
            continue;
        const QSizeF size = m_layout.page(neighbour).displaySize();
        const qint64 more = qint64(size.width() * resolution) * qint64(size.height() * resolution) * 4;
        if (bytes + more > m_renderService->cache().capacity())
            break;
        add(neighbour);
    }
    m_renderService->request(requests);
}

QTransform PageView::cropBoxTransform(int pageIndex, const QRectF& target) const
{
    const PdfPageGeometry& geometry = m_layout.page(pageIndex);
    const QPointF originPoint = geometry.cropBox.topLeft();
    const QPointF origin = geometry.toDisplay(originPoint);
    const QPointF xAxis = geometry.toDisplay(originPoint + QPointF(1, 0)) - origin;
    const QPointF yAxis = geometry.toDisplay(originPoint + QPointF(0, 1)) - origin;
    const double s = m_layout.scale();
    return QTransform(xAxis.x() * s, xAxis.y() * s, yAxis.x() * s, yAxis.y() * s, target.left() + origin.x() * s,
                      target.top() + origin.y() * s);
}

void PageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), backgroundColour);
    if (!m_renderService)
        return;
    const QPointF offset = scrollOffset();
    const double resolution = pixelsPerPoint();
    PageImageCache& cache = m_renderService->cache();
    for (int page : m_layout.pagesIn(visibleArea())) {
        const QRectF target = m_layout.pageRect(page).translated(offset);
        QImage image = cache.exact(page, resolution);
        if (image.isNull())
            image = cache.closest(page, resolution);
        if (image.isNull()) {
            painter.fillRect(target, Qt::white);
        } else {
            const bool scaled = std::abs(image.width() - target.width() * viewport()->devicePixelRatioF()) > 1;
            painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
            painter.drawImage(target, image);
        }
        const PdfPageGeometry& geometry = m_layout.page(page);
        for (const QRectF& rect : m_selection.rectsOnPage(page)) {
            const QRectF shown = geometry.toDisplay(rect);
            const double s = m_layout.scale();
            painter.fillRect(QRectF(target.topLeft() + shown.topLeft() * s, shown.size() * s), selectionColour);
        }
        painter.save();
        painter.setClipRect(target.intersected(QRectF(event->rect())));
        painter.setTransform(cropBoxTransform(page, target));
        drawPageOverlay(painter, page);
        painter.restore();
    }
}

void PageView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void PageView::scrollContentsBy(int, int)
{
    updateCurrentPageFromScroll();
    scheduleRenderRequests();
    viewport()->update();
}

void PageView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = delta < 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
    if (m_layout.displayMode() != PageLayout::SinglePage || delta == 0 || !atEnd) {
        m_wheelTurn = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One page at a time: scrolling on past either end of the page turns it.
    event->accept();
    m_wheelTurn += delta;
    if (std::abs(m_wheelTurn) < wheelStepsPerPage)
        return;
    const bool forward = m_wheelTurn < 0;
    m_wheelTurn = 0;
    turnPage(forward);
}

bool PageView::viewportEvent(QEvent* event)
{
    // Touch-pad pinches, rotations and swipes do nothing here.
    if (event->type() == QEvent::NativeGesture || event->type() == QEvent::Gesture)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}

const std::vector<PdfTextBox>& PageView::wordsOnPage(int page)
{
    auto found = m_words.find(page);
    if (found == m_words.end())
        found = m_words.emplace(page, m_document ? m_document->textBoxes(page) : std::vector<PdfTextBox>{}).first;
    return found->second;
}

PageView::TextPosition PageView::textPositionAt(QPointF viewportPoint)
{
    const int page = pageAt(viewportPoint, true);
    if (page < 0)
        return {};
    const QPointF point = convertToPage(viewportPoint, page);
    const auto& words = wordsOnPage(page);
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const double distance = distanceTo(words[i].bounds, point);
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return {page, best};
}

void PageView::selectText(TextPosition from, TextPosition to)
{
    if (to.page < from.page || (to.page == from.page && to.word < from.word))
        std::swap(from, to);
    PdfSelection selection;
    QStringList text;
    for (int page = from.page; page <= to.page; ++page) {
        const auto& words = wordsOnPage(page);
        if (words.empty())
            continue;
        const int first = page == from.page ? std::max(0, from.word) : 0;
        const int last = page == to.page ? std::min(int(words.size()) - 1, to.word) : int(words.size()) - 1;
        if (first > last)
            continue;
        for (const QRectF& rect : lineRects(words, first, last))
            selection.addRect(page, rect);
        QString pageText;
        for (int i = first; i <= last; ++i)
            pageText += words[size_t(i)].text + (i == last ? QString() : words[size_t(i)].spaceAfter ? " " : "\n");
        text.append(pageText);
    }
    selection.setString(text.join(QLatin1Char('\n')));
    m_selection = selection;
    viewport()->update();
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    clearSelection();
    const TextPosition position = textPositionAt(event->position());
    if (position.page >= 0 && position.word >= 0)
        m_selectionAnchor = position;
    else
        m_selectionAnchor.reset();
}

void PageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_selectionAnchor)
        return;
    const TextPosition position = textPositionAt(event->position());
    if (position.page >= 0 && position.word >= 0)
        selectText(*m_selectionAnchor, position);
}

void PageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_selectionAnchor.reset();
}

} // namespace platform
