// What a reader does besides annotating reaches the store file shortly after it is done, while the viewer stays
// the active window, the one moment besides closing when the viewer saves: the edition chosen, the finished
// download, the page read once it has stayed on screen a moment, bookmarks added and deleted. A run through
// the pages is a few saves, not one per page. The bytes of the file show it.
#include "app/AppDelegate.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/store/ObjectContext.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/StoreFile.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/BookmarksViewController.h"
#include "viewer/ModPDFView.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

class ReadingSavesTest : public ViewerFixture
{
protected:
    static constexpr qint32 weather = 104; // edition 1041, shown in the second engine's view

    Book* edition(qint32 productID) const { return productWithID(productID)->mostRecentlyUsedBook(); }

    // The edition's line in the file, and as the program holds it.
    QString fileBookLine(qint32 bookID) const
    {
        for (const QString& line : store_file::bookLines(home.storeFile()))
            if (line.startsWith(QStringLiteral("book %1 ").arg(bookID)))
                return line;
        return QString();
    }
    static QString heldBookLine(const Book* book) { return store_file::bookLine(*book); }

    bool fileHoldsBook(const Book* book) const { return fileBookLine(book->dbid()) == heldBookLine(book); }
    // Every change is in the file.
    bool fileHoldsEverything() const { return !delegate->managedObjectContext()->hasChanges(); }

    quint32 saves() const { return store_file::changeCounter(home.storeFile()); }

    static void activate(BookViewerWindowController* viewer)
    {
        viewer->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(viewer->window()));
    }

    static QToolButton* button(BookViewerWindowController* viewer, const char* name)
    {
        return viewer->window()->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    // Right-clicks the first row of the bookmarks and chooses "Slett bokmerke" in its menu.
    static void deleteFirstBookmark(BookmarksViewController* bookmarks)
    {
        QTableWidget* table = bookmarks->tableView();
        QTimer::singleShot(0, table, [] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    if (action->text() == QStringLiteral("Slett bokmerke"))
                        action->trigger();
                menu->close();
            }
        });
        const QPoint at = table->visualItemRect(table->item(0, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &event);
    }
};

TEST_F(ReadingSavesTest, EachChangeReachesTheFileWhileTheViewerStaysActive)
{
    signIn();
    BookViewerWindowController* viewer = openChooser(aurora);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitForChooser(viewer));
    activate(viewer);
    const quint32 before = saves();

    // The English edition chosen in the chooser and started: downloaded, then shown.
    QComboBox* languages = viewer->chooseLanguagePopupButton();
    languages->setCurrentIndex(languages->findText(QStringLiteral("Engelsk")));
    QTest::mouseClick(viewer->startDownloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return viewer->pdfDocument() != nullptr; }));
    Book* english = viewer->book();
    ASSERT_EQ(english->dbid(), 1032);
    EXPECT_TRUE(waitFor([&] { return fileHoldsBook(english) && fileHoldsEverything(); }))
        << fileBookLine(1032).toStdString();
    EXPECT_TRUE(english->downloaded());
    EXPECT_GT(english->lastUsed(), 0);
    EXPECT_EQ(edition(aurora), english);
    waitPast(450);
    viewer->bookmarksButton()->click();
    BookmarksViewController* bookmarks = viewer->bookmarksViewController();
    ASSERT_NE(bookmarks, nullptr);

    const struct {
        const char* name;
        std::function<void()> act;
        std::function<bool()> inFile;
    } changes[] = {
        { "the page read",
            [&] {
                QTest::mouseClick(button(viewer, "nextPageButton"), Qt::LeftButton);
                QTest::mouseClick(button(viewer, "nextPageButton"), Qt::LeftButton);
            },
            [&] { return fileBookLine(1032).startsWith(QStringLiteral("book 1032 page 3 ")); } },
        { "a bookmark added",
            [&] {
                QTest::keyClicks(bookmarks->bookmarkTitleField(), QStringLiteral("Viktig side"));
                QTest::mouseClick(bookmarks->addBookmarkButton(), Qt::LeftButton);
            },
            [&] {
                return store_file::bookmarkLines(home.storeFile())
                    == QStringList { QStringLiteral("bookmark book 1032 page 3 title Viktig%20side") };
            } },
        { "the bookmark deleted", [&] { deleteFirstBookmark(bookmarks); },
            [&] { return store_file::bookmarkLines(home.storeFile()).isEmpty(); } },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        change.act();
        EXPECT_TRUE(waitFor([&] { return change.inFile() && fileHoldsEverything(); }))
            << store_file::bookLines(home.storeFile()).join(u'\n').toStdString() << "\n"
            << store_file::bookmarkLines(home.storeFile()).join(u'\n').toStdString();
    }
    EXPECT_EQ(viewer->currentPageNumber(), 3);
    // All of it without the window letting go, the other moment it saves.
    EXPECT_EQ(QApplication::activeWindow(), viewer->window());
    EXPECT_GT(saves(), before);
}

TEST_F(ReadingSavesTest, ThePageReadInTheSecondEnginesViewReachesTheFile)
{
    signIn();
    AlertWatcher alerts;
    QFile file(bookFile(1041));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(catalogueBook(1041));
    file.close();
    edition(weather)->setDownloaded(true);
    delegate->saveData();
    mainWindow()->openProduct(productWithID(weather), false);
    BookViewerWindowController* viewer = viewerOf(weather);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitFor([viewer] { return viewer->currentPageString() == QStringLiteral("1"); }));
    activate(viewer);

    for (int turn = 0; turn < 4; ++turn)
        QTest::mouseClick(button(viewer, "nextPageButton"), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return fileBookLine(1041).startsWith(QStringLiteral("book 1041 page 5 ")); }))
        << fileBookLine(1041).toStdString();
    EXPECT_EQ(QApplication::activeWindow(), viewer->window());
}

TEST_F(ReadingSavesTest, ARunThroughFiftyPagesIsAFewSavesAndLeavesTheLastPageInTheFile)
{
    signIn();
    BookViewerWindowController* viewer = openBook(mathematics);
    ASSERT_NE(viewer, nullptr);
    activate(viewer);
    waitPast(450);
    viewer->gotoPageNumber(1);
    EXPECT_TRUE(waitFor([&] { return fileBookLine(1021).startsWith(QStringLiteral("book 1021 page 1 ")); }));
    ASSERT_TRUE(waitFor([&] { return fileHoldsEverything(); }));
    const quint32 before = saves();

    // Ten pages a second, to the end of the nine pages and back, and on again.
    int turns = 0;
    for (bool forward = true; turns < 50; forward = !forward) {
        for (int step = 0; step < 8 && turns < 50; ++step, ++turns) {
            QTest::keyClick(viewer->pdfView(), forward ? Qt::Key_Right : Qt::Key_Left);
            QTest::qWait(100);
        }
    }
    ASSERT_EQ(viewer->currentPageNumber(), 3);
    EXPECT_TRUE(waitFor([&] { return fileBookLine(1021).startsWith(QStringLiteral("book 1021 page 3 ")); }))
        << fileBookLine(1021).toStdString();
    waitPast(1500);
    // One page stayed a second at most once in a while on a loaded machine; never one save a page.
    EXPECT_LE(saves() - before, 5u);
    EXPECT_EQ(QApplication::activeWindow(), viewer->window());
}
