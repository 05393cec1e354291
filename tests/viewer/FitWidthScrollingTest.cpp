#include "model/Book.h"
#include "model/Product.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <set>

// The nine pages of the mathematics book in one column fitted to the view's width, read with the wheel, the
// scroll bar and the keys as a reader would: the view moves as far as the input says, across every page
// boundary, and the page field names the page under view.
class FitWidthScrollingTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        signIn();
        productWithID(mathematics)->mostRecentlyUsedBook()->setCurrentPage(1);
        viewer = openBook(mathematics);
        ASSERT_NE(viewer, nullptr);
        // Past the delayed jumps to the page to open.
        waitPast(450);
        view = viewer->pdfView();
        bar = view->verticalScrollBar();
        auto* fitWidth = viewer->window()->findChild<QToolButton*>(QStringLiteral("fitPageWidthButton"));
        ASSERT_NE(fitWidth, nullptr);
        QTest::mouseClick(fitWidth, Qt::LeftButton);
        ASSERT_EQ(view->displayMode(), platform::PageLayout::SinglePageContinuous);
        ASSERT_EQ(view->layout().pageCount(), 9);
        // The column is many screens tall.
        ASSERT_GT(bar->maximum(), 8 * bar->pageStep());
        view->setFocus();
    }

    // The page with most of its height in the view, 1-based, from where the pages lie.
    int pageUnderView() const
    {
        const QRectF shown(
            view->horizontalScrollBar()->value(), bar->value(), view->viewport()->width(), view->viewport()->height());
        int best = 0;
        double bestHeight = -1;
        for (int page = 0; page < view->layout().pageCount(); ++page) {
            const double height = view->layout().pageRect(page).intersected(shown).height();
            if (height > bestHeight) {
                best = page;
                bestHeight = height;
            }
        }
        return best + 1;
    }

    QString field() const { return viewer->pageNumberTextField()->text(); }

    // One notch of a mouse wheel over the middle of the page view.
    void notch(bool down)
    {
        const QPointF at = QRectF(view->viewport()->rect()).center();
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }

    void mouseOnBar(QEvent::Type type, QPoint at)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(bar->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    }

    QRect barPart(QStyle::SubControl part) const
    {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    }

    // Presses the key until the view stops moving; every press but one cut short at the column's end moves it
    // by the step, and the field follows. The pages passed on the way, 1-based.
    std::set<int> pressThrough(Qt::Key key, int step, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        std::set<int> pages { pageUnderView() };
        for (int press = 0; press < 1000; ++press) {
            const int before = bar->value();
            QTest::keyClick(view, key, modifiers);
            const int moved = bar->value() - before;
            if (moved == 0)
                break;
            const bool cutShort = bar->value() == bar->minimum() || bar->value() == bar->maximum();
            if (!cutShort) {
                EXPECT_EQ(moved, step) << "press " << press << " from " << before;
            }
            EXPECT_EQ(field(), QString::number(pageUnderView())) << "at " << bar->value();
            pages.insert(pageUnderView());
        }
        return pages;
    }

    const std::set<int> allPages { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    BookViewerWindowController* viewer = nullptr;
    ModPDFView* view = nullptr;
    QScrollBar* bar = nullptr;
};

TEST_F(FitWidthScrollingTest, EveryWheelNotchMovesTheViewByTheSameStepBothWaysAcrossEveryPage)
{
    ASSERT_EQ(bar->value(), 0);
    notch(true);
    const int step = bar->value();
    ASSERT_GT(step, 0);
    for (bool down : { true, false }) {
        SCOPED_TRACE(down ? "down" : "up");
        std::set<int> pages { pageUnderView() };
        for (int turn = 0; turn < 1000 && bar->value() != (down ? bar->maximum() : bar->minimum()); ++turn) {
            const int before = bar->value();
            notch(down);
            const int moved = bar->value() - before;
            const int room = down ? bar->maximum() - before : before - bar->minimum();
            EXPECT_EQ(moved, down ? std::min(step, room) : -std::min(step, room))
                << "notch " << turn << " from " << before;
            EXPECT_EQ(field(), QString::number(pageUnderView())) << "at " << bar->value();
            EXPECT_EQ(viewer->currentPageNumber(), pageUnderView());
            pages.insert(pageUnderView());
        }
        EXPECT_EQ(pages, allPages);
    }
    EXPECT_EQ(field(), QString("1"));
}

// The handle stays under the mouse: the view is where the handle's place says, all the way down and back.
TEST_F(FitWidthScrollingTest, DraggingTheScrollBarFollowsTheMouseAcrossEveryPage)
{
    const QRect groove = barPart(QStyle::SC_ScrollBarGroove);
    const QRect handle = barPart(QStyle::SC_ScrollBarSlider);
    ASSERT_TRUE(groove.isValid() && handle.isValid());
    const int travel = groove.height() - handle.height();
    ASSERT_GT(travel, 100);
    const auto valueAt = [&](int handleTop) {
        return QStyle::sliderValueFromPosition(bar->minimum(), bar->maximum(), handleTop - groove.top(), travel);
    };
    const QPoint grip = handle.center();
    mouseOnBar(QEvent::MouseButtonPress, grip);
    ASSERT_TRUE(bar->isSliderDown());
    std::set<int> pages;
    const auto dragTo = [&](int offset) {
        mouseOnBar(QEvent::MouseMove, grip + QPoint(0, offset));
        EXPECT_NEAR(bar->value(), valueAt(handle.top() + offset), 1) << "handle moved by " << offset;
        EXPECT_EQ(field(), QString::number(pageUnderView())) << "at " << bar->value();
        pages.insert(pageUnderView());
    };
    // Three pixels at a time down to the groove's end, and back.
    const int span = travel - (handle.top() - groove.top());
    for (int offset = 0;; offset = std::min(offset + 3, span)) {
        dragTo(offset);
        if (offset == span)
            break;
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(pages, allPages);
    pages.clear();
    for (int offset = span;; offset = std::max(offset - 3, 0)) {
        dragTo(offset);
        if (offset == 0)
            break;
    }
    mouseOnBar(QEvent::MouseButtonRelease, grip);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(pages, allPages);
    EXPECT_EQ(field(), QString("1"));
}

// The arrows scroll a line and Page Up, Page Down, Space and Shift+Space a screen less a line (the line last seen
// shows again), through the whole column; Right and Left go to the top of the next and the previous page.
TEST_F(FitWidthScrollingTest, TheKeysScrollByTheirStepAcrossEveryPageAndTheSideArrowsTurnPages)
{
    const int screen = bar->pageStep() - bar->singleStep();
    const struct {
        Qt::Key down;
        Qt::Key up;
        Qt::KeyboardModifiers upModifiers;
        int step;
    } cases[] = {
        { Qt::Key_Down, Qt::Key_Up, Qt::NoModifier, bar->singleStep() },
        { Qt::Key_PageDown, Qt::Key_PageUp, Qt::NoModifier, screen },
        { Qt::Key_Space, Qt::Key_Space, Qt::ShiftModifier, screen },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.down).toString().toStdString());
        ASSERT_GT(c.step, 0);
        bar->setValue(0);
        EXPECT_EQ(pressThrough(c.down, c.step), allPages);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(pressThrough(c.up, -c.step, c.upModifiers), allPages);
        EXPECT_EQ(bar->value(), 0);
    }

    // From the middle of page 4.
    const QRectF fourth = view->layout().pageRect(3);
    bar->setValue(int(fourth.center().y()));
    ASSERT_EQ(field(), QString("4"));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(field(), QString("5"));
    EXPECT_NEAR(bar->value(), view->layout().pageRect(4).top(), 1);
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(field(), QString("3"));
    EXPECT_NEAR(bar->value(), view->layout().pageRect(2).top(), 1);
}

// A zoom keeps the place read at the top of the view, and the field then names the page most in view, as the next
// scroll would: a page that filled the view before a zoom in may be the lesser part of it afterwards.
TEST_F(FitWidthScrollingTest, AfterAZoomThePageFieldNamesThePageInView)
{
    QToolButton* zoomIn = viewer->window()->findChild<QToolButton*>(QStringLiteral("zoomInButton"));
    QToolButton* zoomOut = viewer->window()->findChild<QToolButton*>(QStringLiteral("zoomOutButton"));
    int changedPage = 0;
    viewer->actionFitPageWidth();
    const int first = int(view->layout().pageRect(1).top());
    const int last = int(view->layout().pageRect(4).top());
    for (int from = first; from < last; from += 23) {
        for (QToolButton* zoom : { zoomIn, zoomOut }) {
            SCOPED_TRACE(testing::Message() << zoom->objectName().toStdString() << " from " << from);
            viewer->actionFitPageWidth();
            bar->setValue(from);
            const QString before = field();
            QTest::mouseClick(zoom, Qt::LeftButton);
            EXPECT_EQ(field(), QString::number(pageUnderView())) << "at " << bar->value();
            EXPECT_EQ(viewer->currentPageNumber(), pageUnderView());
            changedPage += field() != before;
        }
    }
    // The cases hold zooms that bring another page most into view.
    EXPECT_GT(changedPage, 0);
}

// Home and End go to the start and the end of the book, with or without Control, also from within the first and
// the last page, where going to that page alone would leave the view where it is.
TEST_F(FitWidthScrollingTest, HomeAndEndGoToTheStartAndTheEndOfTheBook)
{
    const QRectF first = view->layout().pageRect(0);
    const QRectF fourth = view->layout().pageRect(3);
    const QRectF last = view->layout().pageRect(8);
    const struct {
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toEnd;
    } cases[] = {
        { int(fourth.center().y()), Qt::Key_End, Qt::NoModifier, true },
        { int(fourth.center().y()), Qt::Key_Home, Qt::NoModifier, false },
        { int(first.center().y()), Qt::Key_Home, Qt::NoModifier, false },
        { int(last.top()) + 10, Qt::Key_End, Qt::NoModifier, true },
        { int(first.center().y()), Qt::Key_Home, Qt::ControlModifier, false },
        { int(last.top()) + 10, Qt::Key_End, Qt::ControlModifier, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << QKeySequence(c.key | c.modifiers).toString().toStdString() << " from " << c.from);
        bar->setValue(c.from);
        ASSERT_EQ(bar->value(), c.from);
        QTest::keyClick(view, c.key, c.modifiers);
        EXPECT_EQ(bar->value(), c.toEnd ? bar->maximum() : bar->minimum());
        EXPECT_EQ(field(), c.toEnd ? QString("9") : QString("1"));
    }
}
