/*
 * Tests the bookmarks popover of the book viewer: adding a bookmark at the page shown, listing
 * only the signed-in reader's bookmarks for the open edition, going to a row's page, and deleting
 * by the row menu or the Delete key, also across a relaunch. The free helpers drive the popover's
 * title field, table and row menu through real input events. The fixture opens the mathematics
 * book with the popover shown, inserts bookmarks straight into the managed object context and
 * fetches every stored bookmark. Each test signs in first, because the inserted bookmarks need the
 * logged-in user as owner.
 */
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/Popover.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/BookmarksViewController.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The page is not passed in; the controller takes it from the viewer, so callers go to the page
// first.
void addBookmark(BookmarksViewController* bookmarks, const QString& title)
{
    bookmarks->bookmarkTitleField()->setText(title);
    bookmarks->addBookmarkButton()->click();
}

void clickRow(QTableWidget* table, int row)
{
    // Clicks the centre of the row's first cell, in viewport coordinates, as a mouse would.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 0)).center());
}

// Right-clicks the row and chooses the menu's entry; false when no menu came up.
bool chooseFromRowMenu(QTableWidget* table, int row, const QString& entry)
{
    bool menuShown = false;
    // The zero timer runs at the next turn of the event loop, while a menu opened by the
    // context-menu event is up; if no popup is active by then, menuShown stays false.
    QTimer::singleShot(0, table, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuShown = true;
            for (QAction* action : menu->actions())
                if (action->text() == entry)
                    action->trigger();
            menu->close();
        }
    });
    // A negative row aims 5 pixels in from the viewport's lower left corner, below the rows when
    // they do not fill the table.
    const QPoint at
        = row < 0 ? QPoint(5, table->viewport()->height() - 5) : table->visualItemRect(table->item(row, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    // Lets the timer and the triggered action's effects run before the result is read.
    QTest::qWait(20);
    return menuShown;
}

} // namespace

class BookmarksPopoverTest : public ViewerFixture {
protected:
    // The mathematics book (nine pages), with its bookmarks popover shown.
    BookViewerWindowController* openWithBookmarks()
    {
        // Uses EXPECT rather than ASSERT because ASSERT cannot return a value; callers assert on
        // the nullptr instead.
        BookViewerWindowController* viewer = openBook(mathematics);
        EXPECT_NE(viewer, nullptr);
        if (!viewer)
            return nullptr;
        waitPast(450);
        viewer->bookmarksButton()->click();
        EXPECT_TRUE(viewer->bookmarksPopover()->isShown());
        return viewer;
    }

    Bookmark* insertBookmark(User* owner, qint32 bookID, qint32 page, const QString& title)
    {
        // Adds the bookmark to the context and links it to its owner without saving, so it behaves
        // like a bookmark already in the store.
        auto* bookmark = insertNewObjectWithEmptyStrings<Bookmark>(delegate->managedObjectContext());
        bookmark->setParentBookID(bookID);
        bookmark->setPageNumber(page);
        bookmark->setTitle(title);
        owner->addBookmarksObject(bookmark);
        return bookmark;
    }

    std::vector<Bookmark*> storedBookmarks() const
    {
        std::vector<Bookmark*> result;
        // Returns every Bookmark in the store, whatever its owner or book.
        for (platform::ManagedObject* object : delegate->managedObjectContext()->fetch(Bookmark::entityName))
            result.push_back(static_cast<Bookmark*>(object));
        return result;
    }
};

TEST_F(BookmarksPopoverTest, AddsAtThePageShownWithTheTypedOrDefaultTitleAndListsThisEditionsByPageThenTitle)
{
    signIn();
    User* user = delegate->stateManager()->loggedInUser();
    // Another edition's bookmark, and another reader's of this edition, stay out of the list.
    insertBookmark(user, 1031, 2, QStringLiteral("Nordlys"));
    auto* other = insertNewObjectWithEmptyStrings<User>(delegate->managedObjectContext());
    other->setDbid(1002);
    insertBookmark(other, 1021, 4, QStringLiteral("Ola sitt"));
    BookViewerWindowController* viewer = openWithBookmarks();
    ASSERT_NE(viewer, nullptr);
    BookmarksViewController* bookmarks = viewer->bookmarksViewController();
    EXPECT_EQ(bookmarks->size(), QSize(300, 300));
    EXPECT_TRUE(rowsOf(bookmarks->tableView()).empty());

    viewer->gotoPageNumber(7);
    // Worked trace: "b" and "a" go on page 7, then "" and "   " on page 3. The empty title takes
    // the default "Bokmerke", while the spaces are kept untrimmed. Sorted by page and then by
    // title, the space sorts before "B", which gives the order expected below. The field is
    // emptied after each add.
    addBookmark(bookmarks, QStringLiteral("b"));
    addBookmark(bookmarks, QStringLiteral("a"));
    viewer->gotoPageNumber(3);
    addBookmark(bookmarks, QStringLiteral(""));
    addBookmark(bookmarks, QStringLiteral("   "));
    EXPECT_EQ(bookmarks->bookmarkTitleField()->text(), QString(""));
    EXPECT_EQ(rowsOf(bookmarks->tableView()), Rows({{"   ", "3"}, {"Bokmerke", "3"}, {"a", "7"}, {"b", "7"}}));
    for (Bookmark* bookmark : bookmarks->bookmarks()) {
        EXPECT_EQ(bookmark->owner(), user);
        EXPECT_EQ(bookmark->parentBookID(), 1021);
    }
    // Nothing is saved before the window's save points.
    EXPECT_TRUE(delegate->managedObjectContext()->hasChanges());

    // Choosing a row goes to its page, again and again.
    clickRow(bookmarks->tableView(), 2);
    EXPECT_EQ(viewer->currentPageNumber(), 7);
    viewer->gotoPageNumber(1);
    clickRow(bookmarks->tableView(), 2);
    EXPECT_EQ(viewer->currentPageNumber(), 7);
    clickRow(bookmarks->tableView(), 0);
    EXPECT_EQ(viewer->currentPageNumber(), 3);
    // The selection is left empty after a click.
    EXPECT_TRUE(bookmarks->tableView()->selectionModel()->selectedRows().isEmpty());
}

TEST_F(BookmarksPopoverTest, DeletingABookmarkRemovesItsRowFromTheStoreForGood)
{
    signIn();
    User* user = delegate->stateManager()->loggedInUser();
    insertBookmark(user, 1021, 2, QStringLiteral("Brøk"));
    insertBookmark(user, 1021, 5, QStringLiteral("Likninger"));
    insertBookmark(user, 1031, 2, QStringLiteral("Nordlys"));
    BookViewerWindowController* viewer = openWithBookmarks();
    ASSERT_NE(viewer, nullptr);
    BookmarksViewController* bookmarks = viewer->bookmarksViewController();
    ASSERT_EQ(rowsOf(bookmarks->tableView()), Rows({{"Brøk", "2"}, {"Likninger", "5"}}));

    // A right click below the rows brings up no menu and deletes nothing.
    EXPECT_FALSE(chooseFromRowMenu(bookmarks->tableView(), -1, QStringLiteral("Slett bokmerke")));
    // Deletes row 0, "Brøk"; the clicked row is then reset to -1.
    ASSERT_TRUE(chooseFromRowMenu(bookmarks->tableView(), 0, QStringLiteral("Slett bokmerke")));
    EXPECT_EQ(rowsOf(bookmarks->tableView()), Rows({{"Likninger", "5"}}));
    EXPECT_EQ(bookmarks->clickedRow(), -1);
    viewer->performClose();

    // Relaunches with a new delegate so that the store is read back from disk: "Brøk" must be
    // gone, and "Nordlys" kept, though its edition is not shown.
    shutDown();
    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(mainWindow(), nullptr);
    waitForSyncToEnd();
    ASSERT_NE(delegate->stateManager()->loggedInUser(), nullptr);
    std::vector<QString> stored;
    for (Bookmark* bookmark : storedBookmarks()) {
        stored.push_back(bookmark->title());
        // A non-null owner shows that the owner link was saved along with the bookmark.
        EXPECT_NE(bookmark->owner(), nullptr);
    }
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, std::vector<QString>({"Likninger", "Nordlys"}));
    viewer = openWithBookmarks();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(rowsOf(viewer->bookmarksViewController()->tableView()), Rows({{"Likninger", "5"}}));
}

// From the keyboard: Tab goes on from the title field to the list, and Delete deletes the bookmark of the row the
// keyboard is on, the command of the row menu's "Slett bokmerke"; the keyboard stays on the row that takes its place.
TEST_F(BookmarksPopoverTest, TabReachesTheListAndDeleteDeletesTheRowTheKeyboardIsOn)
{
    signIn();
    User* user = delegate->stateManager()->loggedInUser();
    insertBookmark(user, 1021, 2, QStringLiteral("Brøk"));
    insertBookmark(user, 1021, 5, QStringLiteral("Likninger"));
    insertBookmark(user, 1021, 7, QStringLiteral("Prosent"));
    BookViewerWindowController* viewer = openWithBookmarks();
    ASSERT_NE(viewer, nullptr);
    BookmarksViewController* bookmarks = viewer->bookmarksViewController();
    QTableWidget* table = bookmarks->tableView();
    ASSERT_EQ(QApplication::focusWidget(), bookmarks->bookmarkTitleField());
    // Up to five Tabs, in case other widgets lie between the title field and the table.
    for (int i = 0; i < 5 && QApplication::focusWidget() != table; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table);

    // The arrows choose a row, which shows its page and leaves the keyboard on it.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(viewer->currentPageNumber(), 5);
    ASSERT_EQ(table->currentIndex().row(), 1);
    // Removes "Likninger"; "Prosent" moves up to row 1, where the keyboard stays, so the next
    // Delete removes "Prosent".
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(rowsOf(table), Rows({ { "Brøk", "2" }, { "Prosent", "7" } }));
    EXPECT_EQ(bookmarks->clickedRow(), -1);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(rowsOf(table), Rows({ { "Brøk", "2" } }));
    std::vector<QString> stored;
    // Reads the store itself, not the table, so the deletions must have reached the context.
    for (Bookmark* bookmark : storedBookmarks())
        stored.push_back(bookmark->title());
    EXPECT_EQ(stored, std::vector<QString>({ "Brøk" }));
    EXPECT_TRUE(viewer->bookmarksPopover()->isShown());

    // The row menu holds the same command, with its key.
    QAction* command = nullptr;
    // The command lives among the table's own actions, which carries its Delete shortcut while the
    // table has focus.
    for (QAction* action : table->actions())
        if (action->text() == QStringLiteral("Slett bokmerke"))
            command = action;
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->shortcut(), QKeySequence(QKeySequence::Delete));
    ASSERT_TRUE(chooseFromRowMenu(table, 0, QStringLiteral("Slett bokmerke")));
    EXPECT_TRUE(rowsOf(table).empty());
}
