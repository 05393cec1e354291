#include "platform/pdf/PageView.h"

#include "platform/pdf/PageNotice.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/RenderService.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

const QColor backgroundColour(110, 110, 110);
const QColor selectionColour(66, 133, 244, 90);

// The page's rectangle, moved by the scroll offset, with its edges on whole device pixels. Drawn where its edges
// fall between pixels, a page image leaves a row of the background uncovered at some boundaries of the column and
// not at others. A page's bottom edge and the next page's top are the same number in the layout: both round alike.
QRectF onDevicePixels(const QRectF& rect, QPointF offset, double ratio)
{
    const auto snap = [ratio](double edge) { return std::round(edge * ratio) / ratio; };
    return QRectF(QPointF(snap(rect.left() + offset.x()), snap(rect.top() + offset.y())),
        QPointF(snap(rect.right() + offset.x()), snap(rect.bottom() + offset.y())));
}

} // namespace

void PageView::drawPageOverlay(QPainter&, int) { }

void PageView::redisplay()
{
    viewport()->update();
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

bool PageView::pageCanBeShown(int page)
{
    auto found = m_pageAvailability.find(page);
    if (found == m_pageAvailability.end())
        found = m_pageAvailability.emplace(page, m_document && m_document->hasPage(page)).first;
    return found->second;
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
        if (!pageCanBeShown(page))
            return;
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
    const double ratio = viewport()->devicePixelRatioF();
    PageImageCache& cache = m_renderService->cache();
    for (int page : m_layout.pagesIn(visibleArea())) {
        const QRectF target = m_layout.pageRect(page).translated(offset);
        const QRectF paper = onDevicePixels(m_layout.pageRect(page), offset, ratio);
        if (pageCanBeShown(page)) {
            QImage image = cache.exact(page, resolution);
            if (image.isNull())
                image = cache.closest(page, resolution);
            if (image.isNull()) {
                painter.fillRect(paper, Qt::white);
            } else {
                const bool scaled = std::abs(image.width() - paper.width() * ratio) > 1;
                painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
                painter.drawImage(paper, image);
            }
        } else {
            PageNotice::paint(painter, paper);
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

} // namespace platform
