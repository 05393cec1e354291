/*
 * Turns presses, drags and releases of the primary button into the window controller's annotation
 * work: creating, selecting, moving and resizing annotations, opening sticky notes and making
 * read-aloud elements active, or hands them to the base view's text selection. A press decides the
 * gesture and stores it in m_gesture, and each later move and release acts only on that value
 * until the release or abandonGesture sets it back to None. While an annotation is being created,
 * its two corners live in the view, in the press's page space, and endCreation inserts the
 * annotation. A drag writes straight into the selected annotation's points, and a save is
 * scheduled only once a drag that moved ends.
 */
#include "viewer/ModPDFView.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "model/Annotation.h"
#include "platform/Geometry.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ToolMode.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// A rectangle or ellipse is created only when dragged further than this across and up or down.
constexpr double creationThreshold = 8.0;

} // namespace

// Besides its result, this sets m_currentDragMode, and m_clickDelta on a body hit, which the drags
// that follow rely on. The selected annotation's handles are tried before its body, so a press
// where a corner handle overlaps the body resizes rather than moves. An annotation above the
// selected one whose body covers the point is still hit first.
Annotation* ModPDFView::annotationHitBy(int pageIndex, QPointF pagePoint, bool* selectedTaken)
{
    *selectedTaken = false;
    BookViewerWindowController* controller = m_bookViewerWindowController;
    const std::vector<Annotation*>* annotations = controller->annotationsOnPage(pageIndex);
    // A page without an annotation list hits nothing, and selectedTaken stays false.
    if (!annotations)
        return nullptr;
    const Annotation* selected = controller->selectedAnnotation();
    for (auto it = annotations->rbegin(); it != annotations->rend(); ++it) {
        Annotation* annotation = *it;
        if (annotation == selected && annotation->annotCanBeResized()) {
            const std::pair<QRectF, DragMode> handles[]
                = { { annotation->annotSelectionDotBottomLeftInMediaBox(), DragModeBottomLeft },
                      { annotation->annotSelectionDotBottomRightInMediaBox(), DragModeBottomRight },
                      { annotation->annotSelectionDotTopLeftInMediaBox(), DragModeTopLeft },
                      { annotation->annotSelectionDotTopRightInMediaBox(), DragModeTopRight } };
            for (const auto& [handle, mode] : handles) {
                if (platform::pointInRect(pagePoint, handle)) {
                    m_currentDragMode = mode;
                    *selectedTaken = true;
                    return annotation;
                }
            }
        }
        if (platform::pointInRect(pagePoint, annotation->annotRectInMediaBox())) {
            m_currentDragMode = DragModeMove;
            // Example: a press at (110, 205) on an annotation whose first point is (100, 200)
            // gives a delta of (10, 5), so the drag keeps that offset under the pointer.
            m_clickDelta = pagePoint - QPointF(annotation->point1x(), annotation->point1y());
            *selectedTaken = annotation == selected;
            return annotation;
        }
    }
    return nullptr;
}

void ModPDFView::mousePressEvent(QMouseEvent* event)
{
    BookViewerWindowController* controller = m_bookViewerWindowController;
    // Other buttons do nothing here, nor anywhere else.
    if (event->button() != Qt::LeftButton || !controller) {
        event->accept();
        return;
    }
    // Each press clears what the previous gesture left: a stale didMove or creation corner would
    // otherwise reach this one. Every early return below leaves the gesture None, so its drags and
    // release do nothing.
    m_didMove = false;
    m_gesture = Gesture::None;
    controller->focusOnPDFView();
    const QPointF position = event->position();
    m_clickDelta = QPointF();
    m_annotBeingCreatedPoint1InMediaBox = QPointF();
    m_annotBeingCreatedPoint2InMediaBox = QPointF();
    m_annotBeingCreatedPage = -1;

    // A press inside the highlighted text only takes the highlight away.
    const platform::PdfSelection& selection = currentSelection();
    // Only pages that are laid out are tested against the selection's bounds.
    for (int page : selection.pages()) {
        if (layout().isLaidOut(page)
            && platform::pointInRect(convertToPage(position, page), selection.boundsForPage(page))) {
            clearSelection();
            return;
        }
    }

    const int page = pageAt(position, false);
    // Beside the pages a press also disarms any chosen tool, so choosing a tool and then pressing
    // beside the pages creates nothing.
    if (page < 0) {
        clearSelection();
        setActiveContentElement(nullptr);
        controller->setCurrentToolMode(ToolModeNone);
        return;
    }
    const QPointF pagePoint = convertToPage(position, page);

    // With a tool chosen, the press starts a creation whatever lies under it. Both corners start
    // at the clamped point, so a press without a drag leaves an empty area, from which endCreation
    // makes only a sticky note.
    if (const qint32 tool = controller->currentToolMode(); tool != ToolModeNone) {
        m_annotBeingCreatedPoint1InMediaBox
            = placementClamp(pagePoint, AnnotationTypeFromToolMode(tool), layout().page(page).cropBox);
        m_annotBeingCreatedPoint2InMediaBox = m_annotBeingCreatedPoint1InMediaBox;
        m_annotBeingCreatedPage = page;
        m_gesture = Gesture::Creating;
        redisplay();
        return;
    }

    bool selectedTaken = false;
    Annotation* hit = annotationHitBy(page, pagePoint, &selectedTaken);
    // The selected annotation was taken: it is dragged as it is, and the text selection and active
    // element stay.
    if (selectedTaken) {
        m_gesture = Gesture::DraggingSelection;
        return;
    }
    // An annotation over an element's box wins over the element.
    const PdfContentElement* element = m_showContentElements ? contentElementHitBy(page, pagePoint) : nullptr;
    // An unselected annotation is selected and dragged by this same press, using the delta
    // annotationHitBy has just set.
    if (hit) {
        clearSelection();
        setActiveContentElement(nullptr);
        controller->selectAnnotation(hit);
        m_gesture = Gesture::DraggingSelection;
        return;
    }
    // An element press begins no gesture, so the drags and the release that follow do nothing.
    if (element) {
        clearSelection();
        controller->clearAnnotationSelection();
        setActiveContentElement(element);
        return;
    }
    // Only here does the base view get the press; PassedOn sends it the moves and the release that
    // follow.
    controller->clearAnnotationSelection();
    setActiveContentElement(nullptr);
    m_gesture = Gesture::PassedOn;
    platform::PageView::mousePressEvent(event);
}

bool ModPDFView::gestureUnderWay() const
{
    // The window system's button state is asked, not the view, so a release delivered elsewhere
    // ends the gesture even while m_gesture still holds it.
    return (m_gesture == Gesture::Creating || m_gesture == Gesture::DraggingSelection)
        && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

void ModPDFView::focusOutEvent(QFocusEvent* event)
{
    abandonGesture();
    platform::PageView::focusOutEvent(event);
}

void ModPDFView::hideEvent(QHideEvent* event)
{
    abandonGesture();
    platform::PageView::hideEvent(event);
}

void ModPDFView::abandonGesture()
{
    // The drag's changes are already written into the annotation, so keeping them needs only the
    // timestamp and save a release would give; no sticky note popover opens.
    const Gesture gesture = std::exchange(m_gesture, Gesture::None);
    BookViewerWindowController* controller = m_bookViewerWindowController;
    if (gesture == Gesture::Creating) {
        m_annotBeingCreatedPoint1InMediaBox = QPointF();
        m_annotBeingCreatedPoint2InMediaBox = QPointF();
        m_annotBeingCreatedPage = -1;
        redisplay();
    } else if (gesture == Gesture::DraggingSelection && m_didMove && controller) {
        if (Annotation* selected = controller->selectedAnnotation()) {
            selected->updateTimestamp();
            AppDelegate::shared()->scheduleSave();
        }
    }
}

void ModPDFView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void ModPDFView::mouseMoveEvent(QMouseEvent* event)
{
    BookViewerWindowController* controller = m_bookViewerWindowController;
    // Moves without the primary button, hovering included, are ignored. Any other move sets
    // m_didMove, whatever the gesture.
    if (!(event->buttons() & Qt::LeftButton) || !controller)
        return;
    m_didMove = true;
    switch (m_gesture) {
    case Gesture::PassedOn:
        platform::PageView::mouseMoveEvent(event);
        break;
    case Gesture::Creating:
        // If the tool has gone back to none meanwhile, the second corner stays where it was.
        if (const qint32 tool = controller->currentToolMode(); tool != ToolModeNone && m_annotBeingCreatedPage >= 0) {
            // Over another page or beside the pages, the pointer still counts in the creation page's space.
            const QRectF before = creationArea();
            m_annotBeingCreatedPoint2InMediaBox
                = placementClamp(convertToPage(event->position(), m_annotBeingCreatedPage),
                    AnnotationTypeFromToolMode(tool), layout().page(m_annotBeingCreatedPage).cropBox);
            redisplayPageArea(m_annotBeingCreatedPage, before.united(creationArea()));
        }
        break;
    case Gesture::DraggingSelection:
        if (Annotation* selected = controller->selectedAnnotation();
            selected && controller->currentToolMode() == ToolModeNone)
            dragSelectedAnnotation(selected, event->position());
        break;
    case Gesture::None:
        break;
    }
}

void ModPDFView::dragSelectedAnnotation(Annotation* annotation, QPointF viewportPoint)
{
    // The annotation's own page, whatever the pointer is over.
    const int page = annotation->pageNumber() - 1;
    if (!document() || page < 0 || page >= layout().pageCount() || !layout().isLaidOut(page))
        return;
    const QPointF pagePoint = convertToPage(viewportPoint, page);
    const QRectF cropBox = layout().page(page).cropBox;
    // Example: a crop box at (0, 0) of 612 by 792 gives x limits 5 to 607 and y limits 5 to 787.
    const double minX = cropBox.x() + pageMargin;
    const double maxX = cropBox.x() + cropBox.width() - pageMargin;
    const double minY = cropBox.y() + pageMargin;
    const double maxY = cropBox.y() + cropBox.height() - pageMargin;
    // Width and height are read before any point changes, so a move keeps the size.
    const double width = annotation->annotWidth();
    const double height = annotation->annotHeight();
    const QRectF before = annotation->annotRectInMediaBox();
    // Every value goes into the stored single-precision points at once and is read back from them.
    const auto p1x = [annotation] { return double(annotation->point1x()); };
    const auto p1y = [annotation] { return double(annotation->point1y()); };
    const auto p2x = [annotation] { return double(annotation->point2x()); };
    const auto p2y = [annotation] { return double(annotation->point2y()); };
    const auto set1x = [annotation](double v) { annotation->setPoint1x(float(v)); };
    const auto set1y = [annotation](double v) { annotation->setPoint1y(float(v)); };
    const auto set2x = [annotation](double v) { annotation->setPoint2x(float(v)); };
    const auto set2y = [annotation](double v) { annotation->setPoint2y(float(v)); };

    // Example with the limits above and a width of 100: a pointer giving a first x of 550 puts the
    // second at 650, beyond 607, so the second x becomes 607 and the first 507.
    if (m_currentDragMode == DragModeMove) {
        set1x(pagePoint.x() - m_clickDelta.x());
        set1y(pagePoint.y() - m_clickDelta.y());
        set2x(p1x() + width);
        set2y(p1y() + height);
        // An annotation larger than the limits ends at their left or bottom edge.
        if (p2x() > maxX) {
            set2x(maxX);
            set1x(p2x() - width);
        }
        if (p2y() > maxY) {
            set2y(maxY);
            set1y(p2y() - height);
        }
        if (p1x() < minX) {
            set1x(minX);
            set2x(p1x() + width);
        }
        if (p1y() < minY) {
            set1y(minY);
            set2y(p1y() + height);
        }
    } else {
        // A corner stays at least the margin away from the opposite sides, and inside the limits.
        switch (m_currentDragMode) {
        case DragModeBottomLeft:
            // Example: with the second point at (200, 300), a pointer at (198, 400) sets the first
            // point to (195, 295), the margin short of the opposite sides.
            set1x(std::min(pagePoint.x(), p2x() - pageMargin));
            set1y(std::min(pagePoint.y(), p2y() - pageMargin));
            break;
        case DragModeBottomRight:
            set2x(std::max(pagePoint.x(), p1x() + pageMargin));
            set1y(std::min(pagePoint.y(), p2y() - pageMargin));
            break;
        case DragModeTopLeft:
            set1x(std::min(pagePoint.x(), p2x() - pageMargin));
            set2y(std::max(pagePoint.y(), p1y() + pageMargin));
            break;
        // This branch takes DragModeTopRight.
        default:
            set2x(std::max(pagePoint.x(), p1x() + pageMargin));
            set2y(std::max(pagePoint.y(), p1y() + pageMargin));
            break;
        }
        if (p2x() > maxX)
            set2x(maxX);
        if (p2y() > maxY)
            set2y(maxY);
        if (p1x() < minX)
            set1x(minX);
        if (p1y() < minY)
            set1y(minY);
    }
    // The union covers the old position too, so it is erased.
    redisplayPageArea(page, before.united(annotation->annotRectInMediaBox()));
}

void ModPDFView::mouseReleaseEvent(QMouseEvent* event)
{
    BookViewerWindowController* controller = m_bookViewerWindowController;
    if (event->button() != Qt::LeftButton || !controller) {
        event->accept();
        return;
    }
    // The gesture is taken and cleared first, so whatever the branch does, the next move finds no
    // gesture.
    const Gesture gesture = std::exchange(m_gesture, Gesture::None);
    // Window coordinates place the sticky note popover.
    const QPointF locationInWindow = viewport()->mapTo(window(), event->position());
    switch (gesture) {
    case Gesture::PassedOn:
        platform::PageView::mouseReleaseEvent(event);
        break;
    case Gesture::Creating:
        if (controller->currentToolMode() != ToolModeNone && m_annotBeingCreatedPage >= 0)
            endCreation(locationInWindow);
        break;
    case Gesture::DraggingSelection:
        if (Annotation* selected = controller->selectedAnnotation()) {
            // A release without a move opens a sticky note's popover. This holds for a note that
            // this very press selected, so one click both selects and opens it.
            if (m_didMove) {
                selected->updateTimestamp();
                AppDelegate::shared()->scheduleSave();
            } else if (selected->type() == AnnotationTypeStickyNote)
                controller->openStickyNotePopover(selected, locationInWindow);
        }
        break;
    case Gesture::None:
        break;
    }
}

// Example: corners (100, 100) and (105, 150) differ by only 5 across, which is not above 8, so no
// rectangle is made. A sticky note is made whatever the size, as a stickyNoteSize square at the
// last corner with empty text.
void ModPDFView::endCreation(QPointF locationInWindow)
{
    BookViewerWindowController* controller = m_bookViewerWindowController;
    const qint32 type = AnnotationTypeFromToolMode(controller->currentToolMode());
    const qint32 color = controller->currentAnnotationColor();
    const Book* book = controller->book();
    const qint32 pageNumber = m_annotBeingCreatedPage + 1;
    const QPointF first = m_annotBeingCreatedPoint1InMediaBox;
    const QPointF last = m_annotBeingCreatedPoint2InMediaBox;
    const bool largeEnough
        = std::abs(first.x() - last.x()) > creationThreshold && std::abs(first.y() - last.y()) > creationThreshold;
    Annotation* created = nullptr;
    if (book && type != 0 && (type == AnnotationTypeStickyNote || largeEnough)) {
        created = Annotation::insertAnnotationOfType(type, book, pageNumber, color);
        if (type == AnnotationTypeStickyNote) {
            // Where the pointer was last.
            created->setPoint1x(float(last.x()));
            created->setPoint1y(float(last.y()));
            created->setPoint2x(created->point1x() + float(stickyNoteSize));
            created->setPoint2y(created->point1y() + float(stickyNoteSize));
            created->setText(QStringLiteral(""));
        } else {
            // Other types store the corners in order; flipX and flipY record that the drag went
            // leftward or downward.
            created->setPoint1x(float(std::min(first.x(), last.x())));
            created->setPoint1y(float(std::min(first.y(), last.y())));
            created->setPoint2x(float(std::max(first.x(), last.x())));
            created->setPoint2y(float(std::max(first.y(), last.y())));
        }
        if (first.x() > last.x())
            created->setFlipX(true);
        if (first.y() > last.y())
            created->setFlipY(true);
        controller->addAnnotation(created);
        AppDelegate::shared()->scheduleSave();
    }
    // The tool is reset whether or not anything was created, so each choice of a tool makes at
    // most one annotation.
    controller->setCurrentToolMode(ToolModeNone);
    m_annotBeingCreatedPoint1InMediaBox = QPointF();
    m_annotBeingCreatedPoint2InMediaBox = QPointF();
    m_annotBeingCreatedPage = -1;
    // The note is selected and its popover opened only after the creation state has been cleared.
    if (created && type == AnnotationTypeStickyNote) {
        controller->selectAnnotation(created);
        controller->openStickyNotePopover(controller->selectedAnnotation(), locationInWindow);
    }
}
