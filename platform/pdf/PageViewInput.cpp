/*
 * Handles the view's mouse, wheel and gesture input, and builds text selections from the words the
 * document gives for each page. A left press on or near a word sets an anchor. Each move with the
 * button held rebuilds the selection from the anchor to the word nearest the pointer, and the
 * release drops the anchor. Word lists are read once per page and kept in m_words. The wheel with
 * Ctrl zooms around the pointer. Without Ctrl it scrolls, and one page at a time it turns the page
 * once enough wheel travel has gathered past either end.
 */
#include "platform/pdf/PageView.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfReadingText.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The angle delta of one standard wheel notch; a page turn and a zoom step each need this much
// gathered travel.
constexpr int wheelStepsPerPage = 120;

// Distance to the nearest point of the rectangle, zero inside it. On each axis the gap past
// whichever edge the point lies beyond is kept, or 0. For x from 10 to 20 and a point at x 25:
// max(-15, 0, 5) = 5.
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
        // A word joins the last rectangle when it starts no further left and overlaps it
        // vertically by more than half the shorter height. For example, boxes 10 and 12 high that
        // overlap by 8 merge, since 8 > 5. A word that starts further left begins a new rectangle.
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

void PageView::setCurrentSelection(const PdfSelection& selection)
{
    // Dropping the anchor keeps a drag in progress from overwriting this selection on the next
    // mouse move.
    m_selection = selection;
    m_selectionAnchor.reset();
    viewport()->update();
}

void PageView::clearSelection()
{
    // With nothing selected there is nothing to repaint; the anchor is left as it is.
    if (m_selection.isEmpty())
        return;
    m_selection = {};
    viewport()->update();
}

void PageView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        zoomWithWheel(event);
        return;
    }
    // A plain wheel step discards leftover Ctrl travel, so it cannot add to a later zoom.
    m_wheelZoom = 0;
    const int delta = event->angleDelta().y();
    QScrollBar* bar = verticalScrollBar();
    // A negative delta scrolls down, so the end that counts is the bar's maximum; a positive one
    // checks the minimum.
    const bool atEnd = delta < 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
    if (m_layout.displayMode() != PageLayout::SinglePage || delta == 0 || !atEnd) {
        // Travel toward a turn gathers only while the page sits at that end; any ordinary scroll
        // starts it again.
        m_wheelTurn = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One page at a time: scrolling on past either end of the page turns it.
    event->accept();
    // Touch-pad deltas of -40 three times sum to -120 and turn forward. Deltas in opposite
    // directions cancel.
    m_wheelTurn += delta;
    if (std::abs(m_wheelTurn) < wheelStepsPerPage)
        return;
    const bool forward = m_wheelTurn < 0;
    m_wheelTurn = 0;
    turnPage(forward);
}

void PageView::zoomWithWheel(QWheelEvent* event)
{
    event->accept();
    // A touch pad's finer steps add up to a notch.
    m_wheelZoom += event->angleDelta().y();
    // Integer division truncates toward zero, so -250 gives -2 notches and leaves -10 for the next
    // event.
    const int notches = m_wheelZoom / wheelStepsPerPage;
    if (notches == 0)
        return;
    m_wheelZoom -= notches * wheelStepsPerPage;
    const QPointF pointer = event->position();
    // The spot under the pointer, taken in page space before zooming, so that it can be found
    // again at the new scale.
    const int page = pageAt(pointer, true);
    const QPointF spot = page >= 0 ? convertToPage(pointer, page) : QPointF();
    for (int i = 0; i < std::abs(notches); ++i) {
        if (notches > 0)
            zoomIn();
        else
            zoomOut();
    }
    if (page < 0)
        return;
    // Where that page point lands after the zoom; scrolling by the difference puts it back under
    // the pointer. Without a page under or near the pointer, the view only zooms.
    const QPointF moved = convertFromPage(spot, page) - pointer;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(moved.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(moved.y())));
}

bool PageView::viewportEvent(QEvent* event)
{
    // Touch-pad pinches, rotations and swipes do nothing here.
    if (event->type() == QEvent::NativeGesture || event->type() == QEvent::Gesture)
        return true;
    // Returning true above marks gestures as handled, so the base class never sees them.
    return QAbstractScrollArea::viewportEvent(event);
}

const std::vector<PdfTextBox>& PageView::wordsOnPage(int page)
{
    // A std::map keeps references valid across later insertions, so selectText can hold one page's
    // list while reading the next. Without a document an empty list is stored.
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
        // Strict comparison keeps the first of equally near words. A page without words gives word
        // -1, and no page at all gives page -1.
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return {page, best};
}

void PageView::selectText(TextPosition from, TextPosition to)
{
    // Orders the two ends so that the loops run forward whichever way the mouse was dragged.
    if (to.page < from.page || (to.page == from.page && to.word < from.word))
        std::swap(from, to);
    PdfSelection selection;
    QStringList text;
    PdfReadingText reading;
    for (int page = from.page; page <= to.page; ++page) {
        const auto& words = wordsOnPage(page);
        if (words.empty())
            continue;
        // The first page starts at the anchor word, the last ends at the pointer's word, and pages
        // between are taken whole. The clamps keep the indices within the page's list.
        const int first = page == from.page ? std::max(0, from.word) : 0;
        const int last = page == to.page ? std::min(int(words.size()) - 1, to.word) : int(words.size()) - 1;
        if (first > last)
            continue;
        for (const QRectF& rect : lineRects(words, first, last))
            selection.addRect(page, rect);
        QString pageText;
        for (int i = first; i <= last; ++i) {
            // Words are joined by a space or a line break according to spaceAfter, and pages by a
            // line break: "a" with a space after, "b" without, then "c" give "a b\nc".
            pageText += words[size_t(i)].text + (i == last ? QString() : words[size_t(i)].spaceAfter ? " " : "\n");
            reading.append(words[size_t(i)]);
        }
        text.append(pageText);
    }
    selection.setString(text.join(QLatin1Char('\n')));
    selection.setReadingText(reading.text());
    m_selection = selection;
    viewport()->update();
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignored, so the press goes on to the parent widget.
        event->ignore();
        return;
    }
    clearSelection();
    const TextPosition position = textPositionAt(event->position());
    // A press starts a fresh selection; without a word nearby there is no anchor, and moves then
    // select nothing.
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
    // Only the left button ends a drag; other releases leave the anchor.
    if (event->button() == Qt::LeftButton)
        m_selectionAnchor.reset();
}

} // namespace platform
