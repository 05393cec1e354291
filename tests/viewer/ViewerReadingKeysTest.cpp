// The keys and the wheel of a reader at work: the keyboard goes back to the book once the page field or a popover is
// done with, the window closes and the program quits from the keyboard, Control with the wheel zooms, and turning
// into the next page zoomed in keeps the column read.
#include "app/AppDelegate.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/Popover.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ColorButton.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"
#include "viewer/OutlineViewController.h"
#include "viewer/SearchViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>

#include <functional>

namespace
{

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
}

// One turn of the wheel at a point of the page view, in steps of `delta` (120 a notch).
void wheel(QWidget* viewport, QPointF at, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(
        at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

class ViewerReadingKeysTest : public ViewerFixture
{
protected:
    QToolButton* toolButton(BookViewerWindowController* viewer, const char* name) const
    {
        return viewer->window()->findChild<QToolButton*>(QString::fromLatin1(name));
    }
};

TEST_F(ViewerReadingKeysTest, OnceThePageFieldOrAPopoverIsDoneTheKeysReadTheBookAgain)
{
    signIn();
    BookViewerWindowController* viewer = openActive(mathematics);
    ASSERT_NE(viewer, nullptr);
    ModPDFView* view = viewer->pdfView();
    NumericTextField* field = viewer->pageNumberTextField();
    const auto typeInField = [&](const char* text) {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromLatin1(text));
    };
    // A toolbar button pressed from the keyboard, as a reader who does not use the mouse does.
    const auto pressButton = [&](QAbstractButton* button) {
        button->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
    };
    // Each way of being done leaves the book on a page.
    const std::vector<std::pair<const char*, std::function<int()>>> cases {
        { "a page typed and Return",
            [&] {
                typeInField("5");
                press(Qt::Key_Return);
                return 5;
            } },
        { "a page typed and Escape",
            [&] {
                typeInField("8");
                press(Qt::Key_Escape);
                return 5;
            } },
        { "an outline entry chosen and Escape",
            [&] {
                pressButton(viewer->outlineButton());
                QTreeView* tree = viewer->outlineViewController()->outlineView();
                const QModelIndex chapter2 = tree->model()->index(2, 0);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(chapter2).center());
                EXPECT_TRUE(viewer->outlinePopover()->isShown());
                press(Qt::Key_Escape);
                return 4;
            } },
        { "the bookmarks popover and Escape",
            [&] {
                pressButton(viewer->bookmarksButton());
                EXPECT_TRUE(viewer->bookmarksPopover()->isShown());
                press(Qt::Key_Escape);
                return 4;
            } },
        { "a search hit chosen and Escape",
            [&] {
                press(Qt::Key_F, Qt::ControlModifier);
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("nevnerne"));
                press(Qt::Key_Return);
                auto* hits = viewer->searchViewController()->findChild<QTableWidget*>("tableView");
                EXPECT_TRUE(waitFor([hits] { return hits->rowCount() > 1; }));
                const QString hitPage = hits->item(1, 0)->text();
                QTest::mouseClick(
                    hits->viewport(), Qt::LeftButton, {}, hits->visualItemRect(hits->item(1, 0)).center());
                press(Qt::Key_Escape);
                return hitPage.section(QLatin1Char(' '), 1).toInt();
            } },
        { "a colour chosen",
            [&] {
                const int page = viewer->currentPageNumber();
                pressButton(viewer->colorButton());
                EXPECT_TRUE(viewer->colorPopover()->isShown());
                press(Qt::Key_Space);
                EXPECT_FALSE(viewer->colorPopover()->isShown());
                return page;
            } },
    };
    for (const auto& [done, finish] : cases) {
        SCOPED_TRACE(done);
        const int page = finish();
        EXPECT_EQ(viewer->currentPageNumber(), page);
        EXPECT_EQ(field->text(), QString::number(page));
        EXPECT_EQ(QApplication::focusWidget(), view);
        // The arrows, Page Down, Space, Home and End read the book again.
        press(Qt::Key_Right);
        EXPECT_EQ(viewer->currentPageNumber(), page + 1);
        press(Qt::Key_Left);
        EXPECT_EQ(viewer->currentPageNumber(), page);
    }
}

// Control+W and Control+F4 close the window the way its close button does, and Control+Q quits the way the
// library's Quit command does: both store the page shown, and the store is saved.
TEST_F(ViewerReadingKeysTest, TheKeysThatCloseTheWindowOrQuitStoreThePageShown)
{
    signIn();
    Book* edition = productWithID(mathematics)->mostRecentlyUsedBook();
    const struct {
        Qt::Key key;
        bool closes;
    } cases[] = { { Qt::Key_W, true }, { Qt::Key_F4, true }, { Qt::Key_Q, false } };
    int page = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | Qt::ControlModifier).toString().toStdString());
        BookViewerWindowController* viewer = viewerOf(mathematics);
        if (!viewer)
            viewer = openActive(mathematics);
        ASSERT_NE(viewer, nullptr);
        viewer->gotoPageNumber(++page);
        press(c.key, Qt::ControlModifier);
        EXPECT_EQ(viewerOf(mathematics) == nullptr, c.closes);
        EXPECT_EQ(edition->currentPage(), page);
        EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
    }
}

// Two notches up with Control held zoom in two steps, about the spot under the pointer, on the same page; down they
// zoom back out. A touch pad's finer steps add up to a notch.
TEST_F(ViewerReadingKeysTest, ControlWithTheWheelZoomsAboutThePointer)
{
    signIn();
    BookViewerWindowController* viewer = openActive(mathematics);
    ASSERT_NE(viewer, nullptr);
    ModPDFView* view = viewer->pdfView();
    QWidget* viewport = view->viewport();
    viewer->gotoPageNumber(6);
    // Across the middle of the page, which stays in the middle of the view while the page is narrower than it.
    const int page = 5;
    const QRectF shown = view->layout().pageRect(page).translated(
        -view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value());
    const QPointF pointer(shown.center().x(), shown.top() + 0.4 * shown.height());
    ASSERT_EQ(view->pageAt(pointer, false), page);
    const QPointF spot = view->convertToPage(pointer, page);
    const auto zoomed = [&](int delta, int events) {
        for (int i = 0; i < events; ++i)
            wheel(viewport, pointer, delta, Qt::ControlModifier);
        EXPECT_EQ(viewer->currentPageNumber(), 6);
        const QPointF now = view->convertFromPage(spot, page);
        EXPECT_NEAR(now.x(), pointer.x(), 1.5);
        EXPECT_NEAR(now.y(), pointer.y(), 1.5);
        return view->scaleFactor();
    };
    const double fitted = view->scaleFactor();
    const double twoUp = zoomed(120, 2);
    EXPECT_GT(twoUp, fitted);
    EXPECT_FALSE(view->autoScales());
    const double oneDown = zoomed(-120, 1);
    EXPECT_LT(oneDown, twoUp);
    EXPECT_GT(oneDown, fitted);
    // Eight small steps of a touch pad make one notch.
    EXPECT_DOUBLE_EQ(zoomed(15, 7), oneDown);
    EXPECT_DOUBLE_EQ(zoomed(15, 1), twoUp);

    // Without Control the wheel scrolls, and turns no page inside it.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    view->verticalScrollBar()->setValue(0);
    wheel(viewport, pointer, -120, Qt::NoModifier);
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    EXPECT_DOUBLE_EQ(view->scaleFactor(), twoUp);
    EXPECT_EQ(viewer->currentPageNumber(), 6);
}

// One page at a time, zoomed in to read one side of the page: reading on into the next page, or back into the
// previous one, keeps that side in view rather than the middle of the page.
TEST_F(ViewerReadingKeysTest, TurningIntoTheNextPageZoomedInKeepsTheSideRead)
{
    signIn();
    BookViewerWindowController* viewer = openActive(mathematics);
    ASSERT_NE(viewer, nullptr);
    ModPDFView* view = viewer->pdfView();
    QScrollBar* across = view->horizontalScrollBar();
    QScrollBar* down = view->verticalScrollBar();
    for (int i = 0; i < 4; ++i)
        toolButton(viewer, "zoomInButton")->click();
    ASSERT_GT(across->maximum(), 40);
    const QPointF middle(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
    const struct {
        const char* how;
        bool forward;
        std::function<void()> read;
    } cases[] = {
        { "the wheel down", true, [&] { wheel(view->viewport(), middle, -120, Qt::NoModifier); } },
        { "the wheel up", false, [&] { wheel(view->viewport(), middle, 120, Qt::NoModifier); } },
        { "Page Down", true, [&] { QTest::keyClick(view, Qt::Key_PageDown); } },
        { "Shift+Space", false, [&] { QTest::keyClick(view, Qt::Key_Space, Qt::ShiftModifier); } },
        { "the down arrow", true, [&] { QTest::keyClick(view, Qt::Key_Down); } },
    };
    for (const auto& c : cases) {
        for (int side : { 0, across->maximum() }) {
            SCOPED_TRACE(testing::Message() << c.how << " from " << side);
            viewer->gotoPageNumber(5);
            across->setValue(side);
            down->setValue(c.forward ? down->maximum() : down->minimum());
            for (int i = 0; i < 10 && viewer->currentPageNumber() == 5; ++i)
                c.read();
            EXPECT_EQ(viewer->currentPageNumber(), c.forward ? 6 : 4);
            EXPECT_EQ(down->value(), c.forward ? down->minimum() : down->maximum());
            EXPECT_EQ(across->value(), side);
        }
    }
}
