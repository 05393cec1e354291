/*
 * Checks the outline, bookmarks and search buttons. In the language chooser, which holds no book,
 * their actions create no popover. In an open book, a click on each button resets the tool mode
 * from 2 to 0 and shows a transient popover. Each popover has a fixed content size and its
 * window's top is at or below the button's bottom.
 */
#include "platform/ui/Popover.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"

#include <QTest>
#include <QToolButton>

class PopoverButtonsTest : public ViewerFixture { };

TEST_F(PopoverButtonsTest, EachButtonTurnsTheToolOffAndShowsItsPopoverBelowItOnceABookIsShown)
{
    signIn();
    // In the language chooser there is no book, and no popover to show.
    BookViewerWindowController* chooser = openChooser(aurora);
    ASSERT_NE(chooser, nullptr);
    // All three actions run with no book, and none of them may create the outline popover.
    chooser->actionOutlineButton();
    chooser->actionBookmarksButton();
    chooser->actionSearchButton();
    EXPECT_EQ(chooser->outlinePopover(), nullptr);
    chooser->performClose();

    BookViewerWindowController* viewer = openBook(mathematics);
    ASSERT_NE(viewer, nullptr);
    struct Case {
        const char* name;
        QToolButton* button;
        platform::Popover* popover;
        QSize contentSize;
    };
    const std::vector<Case> cases = {
        {"outline", viewer->outlineButton(), viewer->outlinePopover(), {330, 430}},
        {"bookmarks", viewer->bookmarksButton(), viewer->bookmarksPopover(), {300, 300}},
        {"search", viewer->searchButton(), viewer->searchPopover(), {300, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.popover, nullptr);
        EXPECT_TRUE(c.button->isVisible());
        EXPECT_EQ(c.popover->behavior(), platform::Popover::Transient);
        // Tool mode 2 is set before each click, so that every button is seen turning it off.
        viewer->setCurrentToolMode(2);
        c.button->click();
        EXPECT_EQ(viewer->currentToolMode(), 0);
        ASSERT_TRUE(c.popover->isShown());
        EXPECT_EQ(c.popover->contentViewController()->size(), c.contentSize);
        // The button's bottom-left corner in screen coordinates, against which the popover
        // window's top is compared.
        const QPoint buttonBottom = c.button->mapToGlobal(QPoint(0, c.button->height()));
        EXPECT_GE(c.popover->window()->geometry().top(), buttonBottom.y());
        c.popover->close();
    }
}
