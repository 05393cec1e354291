/*
 * Checks platform::Popover from the outside: it is given a content widget, a size and a behaviour,
 * shown against a rectangle of a window, and then closed by a call or by a click beside it.
 * Recorder acts as the delegate and logs the two close callbacks in order, along with the field's
 * text at the first one, so the tests can see that the content is still readable when closing
 * begins. Window gives each test an exposed top-level widget with a button to anchor to. showNote
 * sets up a transient note only after making that window active, and the activation tests rely on
 * that starting state.
 */
#include "platform/ui/Popover.h"
#include "platform/ui/PopoverDelegate.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Delegate that appends "will" and then "did" for each close. field is a QPointer, so once the
// content widget is deleted, reading it at will-close yields an empty string instead of touching a
// dead widget.
struct Recorder : platform::PopoverDelegate {
    QStringList calls;
    QPointer<QLineEdit> field;
    QString textAtWillClose;
    void popoverWillClose(platform::Popover*) override
    {
        calls << "will";
        textAtWillClose = field ? field->text() : QString();
    }
    void popoverDidClose(platform::Popover*) override { calls << "did"; }
};

// Waits in the constructor until the window is exposed, so later mapToGlobal calls and the
// popover's placement work on a mapped window. The 80x24 button at (20,10) is the anchor for the
// MaxY cases.
struct Window {
    QWidget widget;
    QPushButton* button = new QPushButton("Innhold", &widget);
    Window()
    {
        widget.resize(400, 300);
        button->setGeometry(20, 10, 80, 24);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
};

// A transient popover with a text field, as a note's, shown from the window once it is the active one.
void showNote(platform::Popover& popover, Window& window)
{
    // Activation comes first, because the activation tests compare the window's active state after
    // the popover closes against this starting point.
    window.widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.widget));
    popover.setContentSize(QSize(200, 150));
    popover.setContentViewController(new QLineEdit);
    popover.setBehavior(platform::Popover::Transient);
    // A 1x1 rectangle at (30,30) with MaxX anchors the note beside a single point rather than
    // below the button.
    popover.showRelativeToRect(QRect(30, 30, 1, 1), &window.widget, platform::Popover::MaxX);
    ASSERT_TRUE(popover.isShown());
}

} // namespace

TEST(Popover, ShowsItsContentAtItsSizeBelowTheSpotAndTellsItsDelegateWhenItClosesAnyWay)
{
    Window window;
    platform::Popover popover;
    Recorder recorder;
    auto* field = new QLineEdit;
    recorder.field = field;
    popover.setContentSize(QSize(164, 45));
    popover.setContentViewController(field);
    popover.setBehavior(platform::Popover::Transient);
    popover.setDelegate(&recorder);

    // Anchored on the button with MaxY, the content must keep exactly the 164x45 it was given, and
    // the popover's window must start at or below the button's bottom edge.
    popover.showRelativeToRect(window.button->geometry(), &window.widget, platform::Popover::MaxY);
    ASSERT_TRUE(popover.isShown());
    EXPECT_EQ(field->size(), QSize(164, 45));
    // The button's rectangle is rebuilt in global coordinates, because its geometry() is relative
    // to the window while popover.window()->geometry() is on the screen.
    const QRect button(window.widget.mapToGlobal(window.button->geometry().topLeft()), window.button->size());
    EXPECT_GE(popover.window()->geometry().top(), button.bottom());
    // A second show while shown does nothing.
    popover.showRelativeToRect(window.button->geometry(), &window.widget, platform::Popover::MaxY);

    // Text typed before close must still be readable in popoverWillClose, and the delegate must
    // see "will" before "did", once each.
    QTest::keyClicks(field, "Husk");
    popover.close();
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(recorder.calls, QStringList({"will", "did"}));
    EXPECT_EQ(recorder.textAtWillClose, QString("Husk"));

    // Shown again it keeps its content; a click outside a transient popover closes it.
    popover.showRelativeToRect(window.button->geometry(), &window.widget, platform::Popover::MaxY);
    ASSERT_TRUE(popover.isShown());
    EXPECT_EQ(field->text(), QString("Husk"));
    // The click goes to the popover's own window at (-50,-50), a point outside its bounds. Closing
    // is then awaited for up to 2000 ms, since it may come through the event loop.
    QTest::mouseClick(popover.window(), Qt::LeftButton, {}, QPoint(-50, -50));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover.isShown(); }, 2000));
    // The second close adds one more will/did pair, so an outside click goes through the same
    // delegate path as close().
    EXPECT_EQ(recorder.calls, QStringList({"will", "did", "will", "did"}));
}

TEST(Popover, MovesToTheOppositeEdgeWhenThePreferredOneLeavesTheScreen)
{
    Window window;
    const QRect screen = window.widget.screen()->availableGeometry();
    // The window is moved to 200 pixels above the bottom of the available area. A 300-pixel-tall
    // popover below the button cannot fit there, so it must flip above the button and still lie
    // wholly on the screen.
    window.widget.move(screen.left() + 10, screen.bottom() - 200);
    platform::Popover popover;
    popover.setContentSize(QSize(300, 300));
    popover.setContentViewController(new QWidget);
    popover.showRelativeToRect(window.button->geometry(), &window.widget, platform::Popover::MaxY);
    ASSERT_TRUE(popover.isShown());
    const QRect button(window.widget.mapToGlobal(window.button->geometry().topLeft()), window.button->size());
    EXPECT_LE(popover.window()->geometry().bottom(), button.top());
    EXPECT_TRUE(screen.contains(popover.window()->geometry()));
}

TEST(Popover, ATransientPopoverLeavesItsWindowActive)
{
    Window window;
    // Counts the WindowDeactivate events that reach the window. Returning false leaves every event
    // to be handled as usual.
    struct DeactivationCounter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::WindowDeactivate;
            return false;
        }
    } deactivations;
    window.widget.installEventFilter(&deactivations);
    platform::Popover popover;
    ASSERT_NO_FATAL_FAILURE(showNote(popover, window));
    // Typing goes to the popover window's focus widget, so the text check below shows that the
    // field took keyboard input.
    QTest::keyClicks(popover.window()->focusWidget(), "Notat");
    // The short waits let queued activation and deactivation events arrive before anything is
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(static_cast<QLineEdit*>(popover.contentViewController())->text(), QString("Notat"));
    popover.close();
    QTest::qWait(50);
    EXPECT_EQ(deactivations.count, 0);
    EXPECT_TRUE(window.widget.isActiveWindow());
}

// Closed at once, by a click beside it that the window system delivers, before any activation of its own
// window has come through: the window that showed it is the active one afterwards.
TEST(Popover, ATransientPopoverClosedAtOnceLeavesItsWindowActive)
{
    Window window;
    platform::Popover popover;
    ASSERT_NO_FATAL_FAILURE(showNote(popover, window));
    // The click goes to the main window at (300,250), inside the 400x300 window but away from the
    // note, right after it was shown.
    QTest::mouseClick(window.widget.windowHandle(), Qt::LeftButton, {}, QPoint(300, 250));
    // Closing is expected synchronously here. The window must then become active and stay so, and
    // the extra 50 ms catches a late activation of the popover's own window.
    EXPECT_FALSE(popover.isShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.widget.isActiveWindow(); }, 2000));
    QTest::qWait(50);
    EXPECT_TRUE(window.widget.isActiveWindow());
}
