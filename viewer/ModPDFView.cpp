/*
 * Draws the viewer's overlays on each page of the PDF view and turns keys into the window
 * controller's commands. While the base view paints, drawPageOverlay records each page it reaches,
 * draws that page's content-element outlines when they are shown, draws its annotations through
 * one layer kept per page, and previews an annotation being created. After painting, paintEvent
 * drops the layers of pages that were not reached. Content elements are grouped by their
 * page-number string, and one active element, when set, is the only one outlined. Most calls need
 * the controller; without it, overlays and most keys do nothing.
 */
#include "viewer/ModPDFView.h"

#include "app/Common.h"
#include "model/Annotation.h"
#include "platform/Geometry.h"
#include "platform/pdf/PdfDocument.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ToolMode.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// The outline of a read-aloud element's boxes: every element while none is active, or the active one.
constexpr double contentElementLineWidth = 2.0;
// Faint while all elements are outlined, solid for the single active one.
const QColor restingContentElementColor = QColor::fromRgbF(0.0f, 0.83f, 0.55f, 0.30f);
const QColor activeContentElementColor = QColor::fromRgbF(0.06f, 0.72f, 0.24f, 1.0f);
// A box reaching far beyond its page is drawn only as far as this beyond the crop box: the rest is never
// seen, and coordinates far out of the painter's range are never handed to it.
constexpr double contentElementReach = 10.0;

} // namespace

ModPDFView::ModPDFView(QWidget* parent)
    : platform::PageView(parent)
{
}

void ModPDFView::setBookViewerWindowController(BookViewerWindowController* controller)
{
    m_bookViewerWindowController = controller;
}

// For a note the pointer is clamped by half the note size plus the margin, and then the note is
// moved by half its size, so it stays centred on the pointer. For any other type the point is
// clamped by the margin alone: an x past the right edge becomes maxX - pageMargin.
QPointF ModPDFView::placementClamp(QPointF pagePoint, qint32 type, const QRectF& cropBox)
{
    const double minX = cropBox.x();
    const double maxX = cropBox.x() + cropBox.width();
    const double minY = cropBox.y();
    const double maxY = cropBox.y() + cropBox.height();
    // The lower bound is applied last, so it wins in a crop box too small for both margins.
    if (type == AnnotationTypeStickyNote) {
        // The lower-left corner of a note centred on the pointer, kept inside by the margin.
        const double reach = stickyNoteSize / 2 + pageMargin;
        return { std::max(minX + reach, std::min(pagePoint.x(), maxX - reach)) - stickyNoteSize / 2,
            std::max(minY + reach, std::min(pagePoint.y(), maxY - reach)) - stickyNoteSize / 2 };
    }
    return { std::max(minX + pageMargin, std::min(pagePoint.x(), maxX - pageMargin)),
        std::max(minY + pageMargin, std::min(pagePoint.y(), maxY - pageMargin)) };
}

// A note is a fixed square starting at the second point; any other type is the rectangle between
// the two points, normalized so that dragging up or left still gives a positive size.
QRectF ModPDFView::creationArea() const
{
    BookViewerWindowController* controller = m_bookViewerWindowController;
    if (controller && AnnotationTypeFromToolMode(controller->currentToolMode()) == AnnotationTypeStickyNote)
        return QRectF(m_annotBeingCreatedPoint2InMediaBox, QSizeF(stickyNoteSize, stickyNoteSize));
    return QRectF(m_annotBeingCreatedPoint1InMediaBox, m_annotBeingCreatedPoint2InMediaBox).normalized();
}

void ModPDFView::redisplayPageArea(int pageIndex, const QRectF& pageRect)
{
    // The area is widened by what the annotation layer reports as drawn for that rectangle.
    const QRectF area = AnnotationLayer::drawnArea(pageRect);
    QPolygonF corners;
    // All four corners are mapped and their bounding box taken, so the update covers the area
    // however the page is placed in the view.
    for (QPointF corner : { area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight() })
        corners << convertFromPage(corner, pageIndex);
    // One extra pixel on each side covers antialiased edges that round outward.
    viewport()->update(corners.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1));
}

void ModPDFView::setupWithPdfContentElements(std::shared_ptr<const std::vector<PdfContentElement>> elements)
{
    // The shared pointer is kept, so the per-page lists' pointers into its vector stay valid until
    // the next call.
    m_pdfContentElements = std::move(elements);
    m_pdfContentElementsPerPage.clear();
    if (m_pdfContentElements) {
        // Elements with no page number, or an empty one, are never drawn or hit.
        for (const PdfContentElement& element : *m_pdfContentElements)
            if (element.pageNumber && !element.pageNumber->isEmpty())
                m_pdfContentElementsPerPage[*element.pageNumber].push_back(&element);
    }
    redisplay();
}

void ModPDFView::shouldShowContentElements(bool show)
{
    m_showContentElements = show;
    redisplay();
}

void ModPDFView::setActiveContentElement(const PdfContentElement* element)
{
    // No element clears the active id, and all elements are outlined again.
    m_activeContentElementId = element ? element->id : std::nullopt;
    redisplay();
    if (BookViewerWindowController* controller = m_bookViewerWindowController)
        controller->activeElementChanged(element);
}

const std::vector<const PdfContentElement*>* ModPDFView::contentElementsOnPage(int pageIndex) const
{
    // Keys count pages from 1, so page index 0 looks up "1"; the widening avoids overflow at the
    // largest index.
    const auto found = m_pdfContentElementsPerPage.constFind(QString::number(qint64(pageIndex) + 1));
    return found == m_pdfContentElementsPerPage.constEnd() ? nullptr : &found.value();
}

void ModPDFView::drawContentElements(QPainter& painter, int pageIndex) const
{
    const std::vector<const PdfContentElement*>* elements = contentElementsOnPage(pageIndex);
    if (!elements)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QRectF cropBox = layout().page(pageIndex).cropBox;
    // The allowed area in crop-box coordinates, from -10 to the page's size plus 10.
    const QRectF reach
        = QRectF(QPointF(0, 0), cropBox.size())
              .adjusted(-contentElementReach, -contentElementReach, contentElementReach, contentElementReach);
    for (const PdfContentElement* element : *elements) {
        // While an element is active, every other element is skipped.
        if (m_activeContentElementId && element->id != m_activeContentElementId)
            continue;
        painter.setPen(QPen(m_activeContentElementId ? activeContentElementColor : restingContentElementColor,
            contentElementLineWidth));
        for (const QRectF& box : element->boxes) {
            // Boxes with zero, negative or NaN width or height are skipped.
            if (!(box.width() > 0 && box.height() > 0))
                continue;
            const QPointF lower = NSPointFromMediaBoxToCropBox(box.topLeft(), cropBox);
            const QPointF upper = NSPointFromMediaBoxToCropBox(box.bottomRight(), cropBox);
            // A box lying wholly outside the reach clamps to zero width or height: x from 700 to
            // 800 on a 600-wide crop box becomes 610 to 610 and is not drawn.
            const QRectF drawn(QPointF(std::clamp(lower.x(), reach.left(), reach.right()),
                                   std::clamp(lower.y(), reach.top(), reach.bottom())),
                QPointF(std::clamp(upper.x(), reach.left(), reach.right()),
                    std::clamp(upper.y(), reach.top(), reach.bottom())));
            if (drawn.width() > 0 && drawn.height() > 0)
                painter.drawRect(drawn);
        }
    }
    painter.restore();
}

const PdfContentElement* ModPDFView::contentElementHitBy(int pageIndex, QPointF pagePoint) const
{
    const std::vector<const PdfContentElement*>* elements = contentElementsOnPage(pageIndex);
    if (!elements)
        return nullptr;
    const PdfContentElement* hit = nullptr;
    // The last matching element in the page's list wins, which is also the one drawn last.
    for (const PdfContentElement* element : *elements)
        for (const QRectF& box : element->boxes)
            if (box.width() > 0 && box.height() > 0 && platform::pointInRect(pagePoint, box))
                hit = element;
    return hit;
}

void ModPDFView::paintEvent(QPaintEvent* event)
{
    // Refilled by drawPageOverlay while the base view paints.
    m_pagesPainted.clear();
    platform::PageView::paintEvent(event);
    // Layers kept only for pages painted this time, so pages scrolled out of view do not keep
    // theirs.
    std::erase_if(m_annotationLayers, [this](const auto& layer) { return !m_pagesPainted.contains(layer.first); });
}

void ModPDFView::drawPageOverlay(QPainter& painter, int pageIndex)
{
    BookViewerWindowController* controller = m_bookViewerWindowController;
    if (!controller)
        return;
    m_pagesPainted.insert(pageIndex);
    if (m_showContentElements)
        drawContentElements(painter, pageIndex);
    const platform::PdfPageGeometry& page = layout().page(pageIndex);
    // A page's layer is created on its first use and kept for later paints.
    if (const std::vector<Annotation*>* annotations = controller->annotationsOnPage(pageIndex))
        m_annotationLayers[pageIndex].draw(
            painter, page, *annotations, controller->selectedAnnotation(), viewport()->rect());
    const qint32 tool = controller->currentToolMode();
    // The preview is drawn only on the page where creation started.
    if (tool != ToolModeNone && m_annotBeingCreatedPage == pageIndex) {
        const qint32 type = AnnotationTypeFromToolMode(tool);
        // A note is placed where the release will put it: centred under the pointer.
        const QPointF first = type == AnnotationTypeStickyNote ? m_annotBeingCreatedPoint2InMediaBox
                                                               : m_annotBeingCreatedPoint1InMediaBox;
        Annotation::drawInContext(painter, &page, first, m_annotBeingCreatedPoint2InMediaBox, type,
            controller->currentAnnotationColor(), false);
    }
}

void ModPDFView::keyPressEvent(QKeyEvent* event)
{
    BookViewerWindowController* controller = m_bookViewerWindowController;
    // With Shift, Control, Alt or the Meta key held, a key is no command of this view (but Shift+Space, a screen
    // back); the keypad's keys are.
    constexpr Qt::KeyboardModifiers commandModifiers
        = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Shift+Space is handled before the modifier check, which would otherwise pass it on.
    if (controller && event->key() == Qt::Key_Space && event->modifiers() == Qt::ShiftModifier) {
        scrollBackward(ScrollStep::Screen);
        event->accept();
        return;
    }
    // Ignored keys go on to the parent widget.
    if (!controller || (event->modifiers() & commandModifiers)) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        controller->deleteSelectedAnnotation();
        break;
    case Qt::Key_Up:
        controller->scrollUp();
        break;
    case Qt::Key_Down:
        controller->scrollDown();
        break;
    case Qt::Key_Left:
        controller->gotoPreviousPage();
        break;
    case Qt::Key_Right:
        controller->gotoNextPage();
        break;
    case Qt::Key_Home:
        controller->gotoFirstPage();
        break;
    case Qt::Key_End:
        controller->gotoLastPage();
        break;
    case Qt::Key_PageUp:
        scrollBackward(ScrollStep::Screen);
        break;
    case Qt::Key_PageDown:
    // Space scrolls forward a screen, as Page Down does.
    case Qt::Key_Space:
        scrollForward(ScrollStep::Screen);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void ModPDFView::keyReleaseEvent(QKeyEvent* event)
{
    // Every key release is passed on to the parent.
    event->ignore();
}
