/*
 * Drives the viewer with synthetic mouse and key events on an offset page and checks what happens
 * to annotations, the tool mode, the text selection and the current page. The fixture supplies the
 * page, the crop box limits minX, minY, maxX and maxY, and helpers that click, drag, add
 * annotations and list those on the page. Most tests run a table of cases under SCOPED_TRACE and
 * reset the shared state (tool, points, selection, page) before each case, because one gesture
 * changes what the next one finds. Every test opens the page first and asserts on it, so a failing
 * fixture stops the test before any gesture.
 */
#include "model/Annotation.h"
#include "platform/ui/AlphaValue.h"
#include "platform/ui/Popover.h"
#include "tests/viewer/AnnotationFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "viewer/ToolMode.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QToolButton>

namespace {

// Both sides are narrowed to float, so EXPECT_FLOAT_EQ compares them within its few-ulp tolerance.
// In every case here point1 is the lower-left corner and point2 the upper-right one, whatever way
// the gesture went.
void expectPoints(const Annotation* annotation, QPointF point1, QPointF point2)
{
    EXPECT_FLOAT_EQ(annotation->point1x(), float(point1.x()));
    EXPECT_FLOAT_EQ(annotation->point1y(), float(point1.y()));
    EXPECT_FLOAT_EQ(annotation->point2x(), float(point2.x()));
    EXPECT_FLOAT_EQ(annotation->point2y(), float(point2.y()));
}

} // namespace

class AnnotationGesturesTest : public AnnotationFixture {
protected:
    // The popover is null when no note is open, as the test of notes asserts after closing one, so
    // the check keeps this helper usable after any gesture.
    void closeNotePopover()
    {
        if (platform::Popover* popover = viewer->stickyNotePopover())
            popover->close();
    }
};

// The cases pin the size threshold: a width or height of exactly 8 creates nothing, while 8.5 by 9
// does. A drag in any direction is stored as lower-left and upper-right points, with flipX and
// flipY recording that it ran leftwards or downwards. Corners outside the crop box are pulled to 5
// points inside it. A note is a 22-point square centred on the last pointer position: a drag
// ending at (300, 310) gives (289, 299) to (311, 321).
TEST_F(AnnotationGesturesTest, CreationNeedsMoreThanEightPointsEachWayAndStaysInsideTheCropBox)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    const struct {
        const char* name;
        qint32 tool;
        QPointF from, to;
        bool created;
        QPointF point1, point2;
        bool flipX, flipY;
    } cases[] = {
        { "8 across", ToolModeRectangle, { 100, 100 }, { 108, 140 }, false, {}, {}, false, false },
        { "8 up", ToolModeRectangle, { 100, 100 }, { 140, 108 }, false, {}, {}, false, false },
        { "8.5 by 9", ToolModeRectangle, { 100, 100 }, { 108.5, 109 }, true, { 100, 100 }, { 108.5, 109 }, false,
            false },
        { "leftwards and down", ToolModeEllipse, { 200, 300 }, { 150, 250 }, true, { 150, 250 }, { 200, 300 }, true,
            true },
        { "from the crop box's corner", ToolModeRectangle, { minX, minY }, { 100, 100 }, true,
            { minX + 5, minY + 5 }, { 100, 100 }, false, false },
        { "past the crop box", ToolModeRectangle, { 400, 600 }, { 520, 700 }, true, { 400, 600 },
            { maxX - 5, maxY - 5 }, false, false },
        { "into the media box beside the crop box", ToolModeEllipse, { 100, 300 }, { 10, 20 }, true,
            { minX + 5, minY + 5 }, { 100, 300 }, true, true },
        // A note is centred on where the pointer was last, its square 5 points inside the crop box.
        { "note clicked 2 points from the corner", ToolModeStickyNote, { minX + 2, minY + 2 }, { minX + 2, minY + 2 },
            true, { minX + 5, minY + 5 }, { minX + 27, minY + 27 }, false, false },
        { "note dragged before the release", ToolModeStickyNote, { 200, 200 }, { 300, 310 }, true, { 289, 299 },
            { 311, 321 }, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tool is set again in every case because each gesture, successful or not, turns it
        // off, as checked below.
        viewer->setCurrentToolMode(c.tool);
        const size_t before = onPage().size();
        // Equal ends mean a plain click, which is how the note cases place a note without a drag.
        if (c.from == c.to)
            click(c.from);
        else
            dragFromTo(c.from, c.to);
        EXPECT_EQ(viewer->currentToolMode(), ToolModeNone);
        EXPECT_DOUBLE_EQ(platform::alphaValue(viewer->rectangleButton()), 1.0);
        // Even a rejected gesture must leave no creation pending; -1 is the value with none under
        // way.
        EXPECT_EQ(view->annotBeingCreatedPage(), -1);
        if (!c.created) {
            EXPECT_EQ(onPage().size(), before);
            continue;
        }
        // This is an ASSERT so that back() is never read from a list that did not grow.
        ASSERT_EQ(onPage().size(), before + 1);
        const Annotation* created = onPage().back();
        EXPECT_EQ(created->type(), AnnotationTypeFromToolMode(c.tool));
        EXPECT_EQ(created->color(), AnnotationColorBlue);
        EXPECT_EQ(created->parentBookID(), 1011);
        EXPECT_EQ(created->pageNumber(), 4);
        expectPoints(created, c.point1, c.point2);
        EXPECT_EQ(created->flipX(), c.flipX);
        EXPECT_EQ(created->flipY(), c.flipY);
        if (c.tool == ToolModeStickyNote) {
            // A new note is selected and open for writing.
            EXPECT_EQ(viewer->selectedAnnotation(), created);
            ASSERT_NE(viewer->stickyNotePopover(), nullptr);
            EXPECT_TRUE(viewer->stickyNotePopover()->isShown());
            // A new note's text is empty but not null. Code that tells isNull from isEmpty would
            // see a difference here.
            EXPECT_TRUE(created->text().isEmpty() && !created->text().isNull());
            closeNotePopover();
        } else {
            EXPECT_EQ(viewer->selectedAnnotation(), nullptr);
        }
    }
}

// A point 20 to the left of at(QPointF(minX, 300)) lies beside the pages, as the assert on pageAt
// confirms. A press and release there clears both the annotation and the text selection.
TEST_F(AnnotationGesturesTest, APressBesideThePagesEndsTheToolAndClearsBothSelections)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 100, 100));
    viewer->selectAnnotation(shape);
    platform::PdfSelection text;
    text.addRect(pageIndex, QRectF(300, 500, 100, 20));
    view->setCurrentSelection(text);
    const QPointF beside = at(QPointF(minX, 300)) - QPointF(20, 0);
    ASSERT_EQ(view->pageAt(beside, false), -1);

    mouse(QEvent::MouseButtonPress, beside);
    mouse(QEvent::MouseButtonRelease, beside);
    EXPECT_EQ(viewer->selectedAnnotation(), nullptr);
    EXPECT_TRUE(view->currentSelection().isEmpty());

    // With a tool on, a drag that starts beside the pages ends the tool and creates nothing; the
    // one annotation left on the page is the shape added above.
    viewer->setCurrentToolMode(ToolModeRectangle);
    mouse(QEvent::MouseButtonPress, beside);
    mouse(QEvent::MouseMove, beside + QPointF(60, 60));
    mouse(QEvent::MouseButtonRelease, beside + QPointF(60, 60));
    EXPECT_EQ(viewer->currentToolMode(), ToolModeNone);
    EXPECT_EQ(onPage().size(), 1u);
}

// The rectangle spans 100 to 200 and the later ellipse 150 to 250. A hit includes the lower and
// left edges but not the upper and right ones: 199.5 hits, while 200 across or up misses. (150,
// 150) hits the ellipse although it is a corner of its box, so hits go by the box, not the
// outline.
TEST_F(AnnotationGesturesTest, HitsTakeLowerAndLeftEdgesOnlyAndTheLaterAnnotationWins)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    Annotation* lower = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 100, 100));
    Annotation* upper = addAnnotation(AnnotationTypeEllipse, QRectF(150, 150, 100, 100));
    const struct {
        QPointF point;
        Annotation* selected;
    } cases[] = {
        { { 175, 175 }, upper },
        { { 100, 100 }, lower },
        { { 199.5, 120 }, lower },
        { { 200, 120 }, nullptr },
        { { 120, 200 }, nullptr },
        { { 150, 150 }, upper },
        { { 250, 200 }, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << ", " << c.point.y());
        // The selection is cleared before each click so the result depends on the bodies alone,
        // not on the handles of the previous case's selection.
        viewer->clearAnnotationSelection();
        click(c.point);
        EXPECT_EQ(viewer->selectedAnnotation(), c.selected);
    }
    // A handle of the selected lower annotation that lies under the upper one's body selects the upper one.
    viewer->selectAnnotation(lower);
    // (200, 200) is the upper-right handle of the selected rectangle and also inside the ellipse's
    // box; the body of the later annotation wins over the handle.
    click(QPointF(200, 200));
    EXPECT_EQ(viewer->selectedAnnotation(), upper);
}

// A handle is taken from 4 points inside or outside a corner, and only once the shape is selected.
// A dragged corner stops 5 points short of the opposite one: the lower-left one dragged past (200,
// 200) ends at (195, 195). It also stops 5 points inside the crop box.
TEST_F(AnnotationGesturesTest, HandlesResizeOnlyTheSelectedShapeAndCornersKeepTheirDistance)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    const QRectF start(100, 100, 100, 100);
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, start);
    // 4 points outside the lower-left corner: not the shape while it is not selected.
    dragFromTo(QPointF(96, 96), QPointF(60, 60));
    EXPECT_EQ(viewer->selectedAnnotation(), nullptr);
    expectPoints(shape, { 100, 100 }, { 200, 200 });

    const struct {
        const char* name;
        QPointF handle, to;
        ModPDFView::DragMode mode;
        QPointF point1, point2;
    } cases[] = {
        { "lower left outwards", { 96, 96 }, { 60, 70 }, ModPDFView::DragModeBottomLeft, { 60, 70 }, { 200, 200 } },
        { "lower left past the upper right", { 104, 104 }, { 300, 320 }, ModPDFView::DragModeBottomLeft,
            { 195, 195 }, { 200, 200 } },
        { "lower right", { 204, 96 }, { 250, 80 }, ModPDFView::DragModeBottomRight, { 100, 80 }, { 250, 200 } },
        { "upper left past the lower right", { 96, 204 }, { 260, 20 }, ModPDFView::DragModeTopLeft, { 195, 100 },
            { 200, 105 } },
        { "upper right past the crop box", { 204, 204 }, { 600, 800 }, ModPDFView::DragModeTopRight, { 100, 100 },
            { maxX - 5, maxY - 5 } },
        { "lower left past the crop box", { 96, 96 }, { 0, 0 }, ModPDFView::DragModeBottomLeft, { minX + 5, minY + 5 },
            { 200, 200 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The points and updatedUtc are reset in every case, so the check that updatedUtc is
        // greater than 0 proves that this drag stored a change.
        shape->setPoint1x(100);
        shape->setPoint1y(100);
        shape->setPoint2x(200);
        shape->setPoint2y(200);
        shape->setUpdatedUtc(0);
        view->clearSelection();
        viewer->selectAnnotation(shape);
        press(c.handle);
        EXPECT_EQ(view->currentDragMode(), c.mode);
        // The drag passes a midpoint first, so the gesture has more than one move between press
        // and release.
        drag((c.handle + c.to) / 2);
        drag(c.to);
        release(c.to);
        expectPoints(shape, c.point1, c.point2);
        EXPECT_GT(shape->updatedUtc(), 0);
        EXPECT_EQ(viewer->selectedAnnotation(), shape);
    }
}

// A move keeps the size and stops where a side meets the limit 5 points inside the crop box. For
// example, grabbing at (150, 120) and releasing at (170, 150) shifts the shape by (20, 30). A
// shape wider than the limits ends with its left side at minX + 5, even after a 1-point move.
TEST_F(AnnotationGesturesTest, MovingStopsAtTheLimitsInsideTheCropBox)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    const struct {
        const char* name;
        QRectF start;
        QPointF grab, to;
        QPointF point1, point2;
    } cases[] = {
        { "within", { 100, 100, 100, 50 }, { 150, 120 }, { 170, 150 }, { 120, 130 }, { 220, 180 } },
        { "past the right edge", { 100, 100, 100, 50 }, { 150, 120 }, { 600, 120 }, { maxX - 105, 100 },
            { maxX - 5, 150 } },
        { "past the lower left corner", { 100, 100, 100, 50 }, { 150, 120 }, { -50, -50 }, { minX + 5, minY + 5 },
            { minX + 105, minY + 55 } },
        // Wider than the limits: it ends at their left edge.
        { "wider than the crop box", { 20, 100, 450, 50 }, { 100, 120 }, { 101, 120 }, { minX + 5, 100 },
            { minX + 455, 150 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh, unselected ellipse per case, removed at the end, so each grab hits only its own
        // shape and a body drag alone starts a move.
        Annotation* shape = addAnnotation(AnnotationTypeEllipse, c.start);
        dragFromTo(c.grab, c.to);
        EXPECT_EQ(view->currentDragMode(), ModPDFView::DragModeMove);
        expectPoints(shape, c.point1, c.point2);
        EXPECT_GT(shape->updatedUtc(), 0);
        viewer->removeAnnotation(shape);
    }
}

// A click opens the note's text without counting as a change (updatedUtc stays 0). A drag from
// (210, 210) to (300, 290) moves the square by (90, 80) and does not open it.
TEST_F(AnnotationGesturesTest, ANoteClickedOpensItsTextAndDraggedMovesWithoutOpening)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    Annotation* note = addAnnotation(AnnotationTypeStickyNote, QRectF(200, 200, 22, 22), AnnotationColorYellow);
    click(QPointF(210, 210));
    EXPECT_EQ(viewer->selectedAnnotation(), note);
    ASSERT_NE(viewer->stickyNotePopover(), nullptr);
    EXPECT_TRUE(viewer->stickyNotePopover()->isShown());
    EXPECT_EQ(note->updatedUtc(), 0);
    closeNotePopover();
    ASSERT_EQ(viewer->stickyNotePopover(), nullptr);

    dragFromTo(QPointF(210, 210), QPointF(300, 290));
    expectPoints(note, { 290, 280 }, { 312, 302 });
    EXPECT_GT(note->updatedUtc(), 0);
    EXPECT_EQ(viewer->stickyNotePopover(), nullptr);
}

// A press that only removes the highlighted text takes no annotation on, so the rest of that drag
// moves nothing and stores nothing.
TEST_F(AnnotationGesturesTest, APressThatTakesNothingOnLeavesTheSelectedAnnotationWhereItIs)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 100, 100));
    click(QPointF(150, 150));
    ASSERT_EQ(viewer->selectedAnnotation(), shape);

    // A press inside highlighted text only takes the highlight away; the drag after it moves nothing.
    platform::PdfSelection text;
    text.addRect(pageIndex, QRectF(300, 500, 100, 20));
    view->setCurrentSelection(text);
    dragFromTo(QPointF(350, 510), QPointF(380, 560));
    EXPECT_TRUE(view->currentSelection().isEmpty());
    EXPECT_EQ(viewer->selectedAnnotation(), shape);
    expectPoints(shape, { 100, 100 }, { 200, 200 });
    EXPECT_EQ(shape->updatedUtc(), 0);

    // The same with the note tool on: the tool stays, nothing is created.
    view->setCurrentSelection(text);
    viewer->setCurrentToolMode(ToolModeStickyNote);
    // With the note tool on, the click is used up by removing the highlight: the tool stays on and
    // no note appears.
    click(QPointF(350, 510));
    EXPECT_EQ(viewer->currentToolMode(), ToolModeStickyNote);
    EXPECT_EQ(onPage().size(), 1u);
}

// A press that hits neither an annotation nor highlighted text clears the annotation selection and
// starts a text selection.
TEST_F(AnnotationGesturesTest, APressOnNothingGoesToTheTextSelection)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(300, 300, 50, 50));
    viewer->selectAnnotation(shape);
    // Across the heading "Kapittel 2", 50 points right of the crop box's left edge, 530 above its bottom.
    dragFromTo(QPointF(minX + 45, minY + 535), QPointF(minX + 200, minY + 535));
    EXPECT_EQ(viewer->selectedAnnotation(), nullptr);
    EXPECT_FALSE(view->currentSelection().isEmpty());
    EXPECT_TRUE(view->currentSelection().string().contains(QStringLiteral("Kapittel")));
    expectPoints(shape, { 300, 300 }, { 350, 350 });
}

// Right and middle drags and a context menu event neither move nor deselect the shape, and open no
// popup.
TEST_F(AnnotationGesturesTest, OtherButtonsAndTheContextMenuDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    Annotation* shape = addAnnotation(AnnotationTypeRectangle, QRectF(100, 100, 100, 100));
    viewer->selectAnnotation(shape);
    for (Qt::MouseButton button : { Qt::RightButton, Qt::MiddleButton }) {
        mouse(QEvent::MouseButtonPress, at(QPointF(150, 150)), button);
        mouse(QEvent::MouseMove, at(QPointF(250, 250)), button);
        mouse(QEvent::MouseButtonRelease, at(QPointF(250, 250)), button);
        const QPoint spot = at(QPointF(250, 250)).toPoint();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, spot, view->viewport()->mapToGlobal(spot), Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &menu);
    }
    // The wait lets any popup queued by the events above appear before activePopupWidget is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(viewer->selectedAnnotation(), shape);
    expectPoints(shape, { 100, 100 }, { 200, 200 });

    // With a tool on, a right-button press and release neither create a shape nor end the tool.
    viewer->setCurrentToolMode(ToolModeEllipse);
    mouse(QEvent::MouseButtonPress, at(QPointF(150, 150)), Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, at(QPointF(250, 250)), Qt::RightButton);
    EXPECT_EQ(viewer->currentToolMode(), ToolModeEllipse);
    EXPECT_EQ(onPage().size(), 1u);
}

// Delete and Backspace remove the selected annotation unless Shift, Control, Alt or Meta is held;
// the keypad flag does not stop them. Page keys work from page 4. Because the whole page is in
// view, Up and Down turn pages as Page Up and Page Down do. Home and End go to pages 1 and 7, and
// Shift or Meta stops a page turn.
TEST_F(AnnotationGesturesTest, KeysDeleteAndTurnPagesUnlessAModifierIsHeld)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool deletes;
        int page;
    } cases[] = {
        { Qt::Key_Delete, Qt::NoModifier, true, 4 },
        { Qt::Key_Backspace, Qt::NoModifier, true, 4 },
        { Qt::Key_Delete, Qt::KeypadModifier, true, 4 },
        { Qt::Key_Delete, Qt::ShiftModifier, false, 4 },
        { Qt::Key_Backspace, Qt::ControlModifier, false, 4 },
        { Qt::Key_Delete, Qt::AltModifier, false, 4 },
        { Qt::Key_Delete, Qt::MetaModifier, false, 4 },
        { Qt::Key_Left, Qt::NoModifier, false, 3 },
        { Qt::Key_Right, Qt::NoModifier, false, 5 },
        { Qt::Key_Left, Qt::KeypadModifier, false, 3 },
        { Qt::Key_Left, Qt::MetaModifier, false, 4 },
        { Qt::Key_Right, Qt::ShiftModifier, false, 4 },
        // The whole page is in view: it is at its start and at its end.
        { Qt::Key_Up, Qt::NoModifier, false, 3 },
        { Qt::Key_Down, Qt::NoModifier, false, 5 },
        { Qt::Key_PageDown, Qt::NoModifier, false, 5 },
        { Qt::Key_Space, Qt::NoModifier, false, 5 },
        { Qt::Key_PageUp, Qt::NoModifier, false, 3 },
        { Qt::Key_Down, Qt::ShiftModifier, false, 4 },
        // Shift+Space goes back as Page Up does.
        { Qt::Key_Space, Qt::ShiftModifier, false, 3 },
        { Qt::Key_Home, Qt::NoModifier, false, 1 },
        { Qt::Key_End, Qt::NoModifier, false, 7 },
        { Qt::Key_End, Qt::ShiftModifier, false, 4 },
        { Qt::Key_D, Qt::NoModifier, false, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << QKeySequence(c.key | c.modifiers).toString().toStdString());
        // Each case starts on page 4 with a new selected ellipse, so page numbers and deletions
        // are measured from the same state.
        viewer->gotoPageNumber(4);
        Annotation* shape = addAnnotation(AnnotationTypeEllipse, QRectF(100, 100, 50, 50));
        viewer->selectAnnotation(shape);
        QTest::keyClick(view, c.key, c.modifiers);
        const auto& annotations = onPage();
        // A deletion must both take the shape out of the page's list and mark it deleted. Shapes
        // that survive are removed so the page stays uncluttered for the next case.
        const bool kept = std::find(annotations.begin(), annotations.end(), shape) != annotations.end();
        EXPECT_EQ(kept, !c.deletes);
        EXPECT_EQ(shape->isDeleted(), c.deletes);
        EXPECT_EQ(viewer->currentPageNumber(), c.page);
        if (!c.deletes)
            viewer->removeAnnotation(shape);
    }
}
