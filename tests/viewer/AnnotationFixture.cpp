/*
 * Provides the helpers of the annotation fixture. openOffsetPage or openOnOffsetPage must run
 * first, because they set viewer and view. Every pointer helper goes through mouse: it converts a
 * page point with at and sends a synthetic event straight to the view's viewport, so the page must
 * stay at scale 1 for the positions to stay exact. Annotations are made with a one-based page
 * number but looked up by the zero-based pageIndex. heldAnnotationLines reads the whole store, not
 * just this page.
 */
#include "tests/viewer/AnnotationFixture.h"

#include "model/Annotation.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/Popover.h"
#include "tests/support/StoreFile.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ColorPanelViewController.h"
#include "viewer/ModPDFView.h"
#include "viewer/StickyNoteViewController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

void AnnotationFixture::openOffsetPage()
{
    signIn();
    openOnOffsetPage();
}

void AnnotationFixture::openOnOffsetPage()
{
    viewer = openBook(mountain);
    ASSERT_NE(viewer, nullptr);
    viewer->window()->resize(900, 760);
    // Past the delayed jumps to the page to open.
    waitPast(450);
    // gotoPageNumber counts from one, so pageIndex 3 opens page 4.
    viewer->gotoPageNumber(pageIndex + 1);
    view = viewer->pdfView();
    // One pixel per point: page points and the positions of the events convert exactly.
    view->setScaleFactor(1.0);
}

QPointF AnnotationFixture::at(QPointF pagePoint) const
{
    return view->convertFromPage(pagePoint, pageIndex);
}

void AnnotationFixture::mouse(
    QEvent::Type type, QPointF viewportPoint, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // A release holds no button, while a press or a move holds the given one; a move changes no
    // button. For example, a left press gives changed Left and held Left, and the release gives
    // changed Left and held none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, viewportPoint, view->viewport()->mapToGlobal(viewportPoint), changed, held, modifiers);
    QApplication::sendEvent(view->viewport(), &event);
}

void AnnotationFixture::dragFromTo(QPointF from, QPointF to)
{
    press(from);
    drag((from + to) / 2);
    drag(to);
    release(to);
}

Annotation* AnnotationFixture::addAnnotation(qint32 type, const QRectF& pageRect, qint32 color)
{
    // The annotation takes the one-based page number.
    Annotation* annotation = Annotation::insertAnnotationOfType(type, viewer->book(), pageIndex + 1, color);
    // Point 1 is the rect's corner and point 2 the opposite one, so (50, 60, 100, 40) gives point
    // 2 at (150, 100).
    annotation->setPoint1x(float(pageRect.x()));
    annotation->setPoint1y(float(pageRect.y()));
    annotation->setPoint2x(float(pageRect.x() + pageRect.width()));
    annotation->setPoint2y(float(pageRect.y() + pageRect.height()));
    viewer->addAnnotation(annotation);
    return annotation;
}

const std::vector<Annotation*>& AnnotationFixture::onPage() const
{
    // The static empty vector gives a page without annotations a reference that outlives the call.
    static const std::vector<Annotation*> none;
    const std::vector<Annotation*>* annotations = viewer->annotationsOnPage(pageIndex);
    return annotations ? *annotations : none;
}

ColorPanelViewController* AnnotationFixture::colorPanel() const
{
    return qobject_cast<ColorPanelViewController*>(viewer->colorPopover()->contentViewController());
}

QPlainTextEdit* AnnotationFixture::noteText() const
{
    StickyNoteViewController* note = viewer->stickyNotePopoverViewContoller();
    return note ? note->textView() : nullptr;
}

void AnnotationFixture::clickBesideNote()
{
    // The point at (-20, -20) lies above and left of the popover window's origin, outside its
    // area.
    if (platform::Popover* popover = viewer->stickyNotePopover())
        QTest::mouseClick(popover->window(), Qt::LeftButton, {}, QPoint(-20, -20));
}

QStringList AnnotationFixture::heldAnnotationLines() const
{
    QStringList lines;
    for (const platform::ManagedObject* object : delegate->managedObjectContext()->fetch(Annotation::entityName))
        lines << store_file::annotationLine(*static_cast<const Annotation*>(object));
    // Sorting keeps comparisons independent of the store's fetch order.
    lines.sort();
    return lines;
}
