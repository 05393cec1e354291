/*
 * Exercises the library window over LibraryFixture: signing in, the order in which products are
 * listed, how the list and the sync button behave while a synchronisation runs or viewers are
 * open, termination, the menu, the update message and signing out. addProduct writes products
 * straight into the object context so the list's observation of the store can be seen; cellAt and
 * shownTitles read what the collection view shows, and press sends a mouse press to a cell's
 * button. LibraryKeyboardTest adds a list long enough to scroll and helpers that send keys to
 * whatever holds the focus.
 */
#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpSession.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/ActivityIndicator.h"
#include "server/SyncManager.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/LibraryFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "windows/LoginWindowController.h"
#include "windows/MainWindowWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

// The synchronisation path; holding it at the service keeps a sync running until it is released.
const QString syncPath = QStringLiteral("/macapp/xml/sync");

QStringList titles(const std::vector<Product*>& products)
{
    QStringList result;
    for (const Product* product : products)
        result.append(product->title());
    return result;
}

} // namespace

class MainWindowTest : public LibraryFixture {
protected:
    // Inserts a product owned by the signed-in user; fillWithEmptyStrings runs first so fields not
    // set here are empty strings. Type defaults to 1, the only type the list shows.
    Product* addProduct(qint32 dbid, const QString& title, qint32 lastUsed, qint32 type = 1)
    {
        auto* product = static_cast<Product*>(delegate->managedObjectContext()->insertNewObject(Product::entityName));
        product->fillWithEmptyStrings();
        product->setDbid(dbid);
        product->setTitle(title);
        product->setType(type);
        product->setLastUsed(lastUsed);
        product->setOwner(delegate->stateManager()->loggedInUser());
        return product;
    }

    // Row index in section 0; null where the view has no item, which shownTitles checks for.
    ProductCell* cellAt(int index) const
    {
        return static_cast<ProductCell*>(mainWindow()->collectionView()->itemAtIndexPath({0, index}));
    }

    // The titles of the items that the list shows, top to bottom.
    QStringList shownTitles() const
    {
        QStringList result;
        for (int i = 0; i < mainWindow()->collectionView()->numberOfItems(); ++i)
            if (ProductCell* cell = cellAt(i))
                result.append(cell->productTitleLabel()->text());
        return result;
    }

    QAction* action(const char* name) const
    {
        auto* found = mainWindow()->window()->findChild<QAction*>(name);
        // A missing action records a failure but still returns null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void press(ProductCell* cell, Qt::MouseButton button)
    {
        // A press at (20, 20) inside the cell's button, with no release; the press alone is enough
        // to open a product.
        QTest::mousePress(cell->leftRightButton(), button, {}, QPoint(20, 20));
    }
};

TEST_F(MainWindowTest, FirstAppearanceSyncsOnceAndListsTypeOneProductsNewestFirstThenByTitle)
{
    signIn();
    EXPECT_EQ(syncRequestCount(), 1);
    EXPECT_TRUE(mainWindow()->window()->isVisible());
    // The synchronisation gives every new product the same time of arrival: title order.
    EXPECT_EQ(titles(mainWindow()->products()),
              QStringList({"Fjellets hemmelighet", "Matematikk 8", "Nordlys over Tromsø", "Været i Norge"}));
    EXPECT_EQ(shownTitles(), titles(mainWindow()->products()));
    EXPECT_FALSE(mainWindow()->syncActivityIndicator()->isAnimating());
    EXPECT_TRUE(mainWindow()->isSubscribedToProducts());

    // Outside a synchronisation the list follows every change of the user's products.
    const qint32 base = productWithID(101)->lastUsed();
    productWithID(102)->setLastUsed(base + 50);
    addProduct(7, "Zebra", base + 50);
    addProduct(8, "alfa", base + 50);
    addProduct(9, "Audio", base + 99, 2);
    addProduct(10, "Eldst", 1);
    EXPECT_EQ(titles(mainWindow()->products()), QStringList({"Matematikk 8", "Zebra", "alfa", "Fjellets hemmelighet",
                                                             "Nordlys over Tromsø", "Været i Norge", "Eldst"}));
    EXPECT_EQ(shownTitles(), titles(mainWindow()->products()));
    // Local changes alone start no further sync.
    EXPECT_EQ(syncRequestCount(), 1);
}

TEST_F(MainWindowTest, WhileASyncRunsOpeningAndSigningOutDoNothingAndTheListFollowsTheStoreAfterwards)
{
    signIn();
    service->hold(syncPath);
    QTest::mouseClick(mainWindow()->syncButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return service->heldCount(syncPath) == 1; }));
    EXPECT_TRUE(delegate->syncManager()->isSyncingAtTheMoment());
    EXPECT_TRUE(mainWindow()->syncActivityIndicator()->isAnimating());

    const QStringList before = titles(mainWindow()->products());
    // The product listed last, and its time of use, to show that presses record nothing.
    Product* last = mainWindow()->products().back();
    const qint32 lastUsed = last->lastUsed();
    addProduct(55, "Aaa ny", lastUsed + 1000);
    // The new product is newer than any, yet the list keeps its old order until the sync ends.
    EXPECT_EQ(titles(mainWindow()->products()), before);

    // Neither a left nor a right press opens anything or records use during the sync.
    press(cellAt(2), Qt::LeftButton);
    press(cellAt(2), Qt::RightButton);
    EXPECT_EQ(last->lastUsed(), lastUsed);
    EXPECT_TRUE(mainWindow()->bookViewerWindowControllers().empty());

    AlertWatcher alerts;
    mainWindow()->actionLogoutMenuButton();
    // No confirmation is even asked, and the user stays signed in.
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_NE(delegate->stateManager()->loggedInUser(), nullptr);

    service->release(syncPath);
    waitForSyncToEnd();
    EXPECT_FALSE(mainWindow()->syncActivityIndicator()->isAnimating());
    // The product added mid-sync appears once the sync is over, first because of its later time of
    // use.
    EXPECT_EQ(mainWindow()->products().front()->title(), QString("Aaa ny"));
    EXPECT_EQ(titles(mainWindow()->products()).size(), before.size() + 1);
    // From then on the list follows the store again.
    addProduct(56, "Enda nyere", lastUsed + 2000);
    EXPECT_EQ(mainWindow()->products().front()->title(), QString("Enda nyere"));
}

TEST_F(MainWindowTest, OpeningAProductRecordsItsUseMovesItToTheTopAndScrollsUp)
{
    signIn();
    for (int i = 0; i < 40; ++i)
        addProduct(200 + i, QStringLiteral("Bok %1").arg(i, 2, 10, QChar('0')), 1000 - i);
    QScrollBar* scroll = mainWindow()->collectionView()->verticalScrollBar();
    // Scrolled to the bottom so the opened product starts far from the top and the jump back to 0
    // can be seen.
    scroll->setValue(scroll->maximum());
    const int index = mainWindow()->collectionView()->numberOfItems() - 1;
    ProductCell* cell = cellAt(index);
    ASSERT_NE(cell, nullptr);
    Product* product = cell->representedProduct();
    // The time of use is in seconds since the epoch; the two bounds bracket the press.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    press(cell, Qt::LeftButton);
    EXPECT_GE(product->lastUsed(), before);
    EXPECT_LE(product->lastUsed(), QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(mainWindow()->products().front(), product);
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(cellAt(0)->representedProduct(), product);
    // A product without editions opens on the (empty) language chooser; nothing is saved.
    ASSERT_EQ(mainWindow()->bookViewerWindowControllers().size(), 1u);
    BookViewerWindowController* viewer = mainWindow()->bookViewerWindowControllers().front();
    EXPECT_EQ(viewer->representedProduct(), product);
    EXPECT_TRUE(viewer->chooseLanguageView()->isVisible());
    EXPECT_FALSE(mainWindow()->syncButton()->isEnabled());
    EXPECT_TRUE(product->hasChanges());
}

TEST_F(MainWindowTest, ADoubleClickOnABookOpensOneViewer)
{
    signIn();
    // Giving three products the same old time of use puts them at the end in title order, so cell
    // 2 holds one of them.
    for (qint32 id : {101, 102, 103})
        productWithID(id)->setLastUsed(1);
    ProductCell* cell = cellAt(2);
    Product* product = cell->representedProduct();
    // What a window system delivers for a double click: a press, a release, a double click, a release.
    QTest::mousePress(cell->leftRightButton(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(cell->leftRightButton(), Qt::LeftButton, {}, QPoint(20, 20));
    // The rest reaches whatever item now lies under the pointer.
    QWidget* button = cellAt(2)->leftRightButton();
    // The press has already moved the opened product up, so a different product sits under the
    // pointer now.
    ASSERT_NE(cellAt(2)->representedProduct(), product);
    // Built and sent by hand so that exactly this event, with no extra press, reaches the button.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(20, 20), button->mapToGlobal(QPointF(20, 20)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &doubleClick);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
    // The list has moved the opened product to the top; the second press of the double click opens nothing.
    ASSERT_EQ(mainWindow()->bookViewerWindowControllers().size(), 1u);
    EXPECT_EQ(mainWindow()->bookViewerWindowControllers().front()->representedProduct(), product);
    EXPECT_EQ(mainWindow()->products().front(), product);
}

TEST_F(MainWindowTest, AnOpenViewerComesToTheFrontInsteadOfASecondAndBlocksSynchronisation)
{
    signIn();
    Product* product = productWithID(103);
    productWithID(101)->setLastUsed(1);
    productWithID(102)->setLastUsed(1);
    // With no position given the press lands at the button's centre; a right press opens the
    // viewer on the language chooser.
    QTest::mousePress(cellAt(2)->leftRightButton(), Qt::RightButton);
    ASSERT_EQ(mainWindow()->bookViewerWindowControllers().size(), 1u);
    BookViewerWindowController* viewer = mainWindow()->bookViewerWindowControllers().front();
    EXPECT_EQ(viewer->representedProduct(), product);
    EXPECT_EQ(viewer->delegate(), mainWindow());
    EXPECT_TRUE(viewer->window()->isVisible());
    // A right click shows the chooser.
    EXPECT_TRUE(viewer->chooseLanguageView()->isVisible());
    EXPECT_FALSE(mainWindow()->syncButton()->isEnabled());

    // A known time of use: the presses below on its cell, now first, must leave it and the order
    // as they are.
    product->setLastUsed(5);
    const QStringList order = titles(mainWindow()->products());
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        // Hidden first, so only the press can make it visible again.
        viewer->window()->hide();
        QTest::mousePress(cellAt(0)->leftRightButton(), button);
        EXPECT_EQ(mainWindow()->bookViewerWindowControllers().size(), 1u);
        EXPECT_TRUE(viewer->window()->isVisible());
        EXPECT_EQ(product->lastUsed(), 5);
        EXPECT_EQ(titles(mainWindow()->products()), order);
    }

    // Both ways of starting a sync do nothing while a viewer is open.
    mainWindow()->performSync();
    mainWindow()->actionSyncButton();
    EXPECT_FALSE(delegate->syncManager()->isSyncingAtTheMoment());
    EXPECT_EQ(syncRequestCount(), 1);

    viewer->performClose();
    EXPECT_TRUE(mainWindow()->bookViewerWindowControllers().empty());
    EXPECT_TRUE(mainWindow()->syncButton()->isEnabled());
    mainWindow()->actionSyncButton();
    waitForSyncToEnd();
    EXPECT_EQ(syncRequestCount(), 2);
}

namespace {

// Records the order in which windows close.
class CloseOrder : public QObject {
public:
    // Watched objects in the order their Close events arrived.
    std::vector<QObject*> closed;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            closed.push_back(watched);
        // Returning false lets each close go ahead.
        return false;
    }
};

} // namespace

TEST_F(MainWindowTest, ClosingTheMainWindowClosesEveryViewerLastOpenedFirst)
{
    signIn();
    CloseOrder order;
    std::vector<QObject*> windows;
    for (qint32 id : {101, 102, 103}) {
        // Each viewer's window gets the filter right after opening, so every close is recorded.
        mainWindow()->openProduct(productWithID(id), true);
        QWidget* window = mainWindow()->bookViewerWindowControllers().back()->window();
        window->installEventFilter(&order);
        windows.push_back(window);
    }
    ASSERT_EQ(mainWindow()->bookViewerWindowControllers().size(), 3u);
    EXPECT_FALSE(mainWindow()->syncButton()->isEnabled());
    // The viewers are closed before this call returns; the order check needs nothing more to run.
    mainWindow()->window()->close();
    EXPECT_EQ(order.closed, std::vector<QObject*>({windows[2], windows[1], windows[0]}));
    EXPECT_TRUE(mainWindow()->bookViewerWindowControllers().empty());
    EXPECT_TRUE(mainWindow()->syncButton()->isEnabled());
    // The controller and its observation stay until sign-out.
    EXPECT_TRUE(mainWindow()->isSubscribedToProducts());
}

TEST_F(MainWindowTest, TerminationStoresThePageOfViewersThatShowABookOnlyAndSavesBeforeWindowsClose)
{
    signIn();
    // shown belongs to the viewer that shows a book, choosing to the one opened through
    // openProduct, whose book keeps page 4.
    Book* shown = productWithID(101)->mostRecentlyUsedBook();
    Book* choosing = productWithID(103)->mostRecentlyUsedBook();
    choosing->setCurrentPage(4);
    BookViewerWindowController* reading = openBook(101);
    ASSERT_NE(reading, nullptr);
    mainWindow()->openProduct(productWithID(103), true);
    reading->gotoPageNumber(6);
    // Asking to terminate stores page 6 from the reading viewer, leaves page 4 alone and saves the
    // context.
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateNow);
    EXPECT_EQ(shown->currentPage(), 6);
    EXPECT_EQ(choosing->currentPage(), 4);
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());

    // The Quit command (also SIGTERM and the end of the desktop session) saves while every window is
    // still open.
    reading->gotoPageNumber(3);
    delegate->terminate();
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
    EXPECT_TRUE(reading->window()->isVisible());
    EXPECT_EQ(shown->currentPage(), 3);
}

TEST_F(MainWindowTest, MenuShowsNameAndEmailOrTheLayoutTitleAndTheVersion)
{
    struct Case {
        QString fullName;
        QString email;
        QString nameItem;
        QString emailItem;
    };
    // An empty name gives an empty item and an empty email a fixed text; the third case checks
    // that an ampersand survives as itself instead of turning into a mnemonic marker.
    const std::vector<Case> cases = {
        {"Kari Nordmann", "demo@lesora.example", "Kari Nordmann", "demo@lesora.example"},
        {QString(), QString(), "", "Ingen e-postadresse"},
        {"Ola & Kari Nordmann", "ola&kari@lesora.example", "Ola & Kari Nordmann", "ola&kari@lesora.example"},
    };
    for (const Case& c : cases) {
        // Each case runs under its own TempHome and a new AppDelegate, signed in straight through
        // performLoginUserID with the case's name and email; shutDown ends it before the next.
        TempHome caseHome;
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        delegate->performLoginUserID(demoUserId, service->accounts().issueKey(demoUserId), c.fullName, c.email);
        waitForSyncToEnd();
        // What the menu shows: the text with its mnemonic markers taken out.
        EXPECT_EQ(mainWindow()->nameMenuItem()->iconText(), c.nameItem);
        EXPECT_EQ(mainWindow()->emailMenuItem()->iconText(), c.emailItem);
        EXPECT_EQ(mainWindow()->appVersionLabel()->text(), QString("Appversjon 1.4.0"));
        shutDown();
    }
}

TEST_F(MainWindowTest, WebSiteAndSupportEntriesHandTheirLinksToTheDesktop)
{
    signIn();
    action("openWebsiteMenuItem")->trigger();
    action("messageToSupportMenuItem")->trigger();
    // openedLinks holds the links handed to the desktop, in the order they were opened.
    ASSERT_EQ(openedLinks.size(), 2u);
    EXPECT_EQ(openedLinks[0], QUrl(websiteUrlString()));
    EXPECT_EQ(openedLinks[1], QUrl("mailto:support@lesora.example"));
}

TEST_F(MainWindowTest, UpdateMessageAppearsOnUpdateAvailableStaysAndItsButtonOpensTheUpdatePage)
{
    signIn();
    EXPECT_TRUE(mainWindow()->appUpdateAvailableMessage()->isHidden());
    service->catalog().setUpdateAvailable(true);
    mainWindow()->actionSyncButton();
    waitForSyncToEnd();
    EXPECT_TRUE(mainWindow()->appUpdateAvailableMessage()->isVisible());

    QTest::mouseClick(mainWindow()->window()->findChild<QPushButton*>("updateAppButton"), Qt::LeftButton);
    ASSERT_EQ(openedLinks.size(), 1u);
    // The link carries the running version as updateFrom.
    EXPECT_EQ(QUrlQuery(openedLinks[0]).queryItemValue("updateFrom"), QString("1.4.0"));
    EXPECT_EQ(openedLinks[0], QUrl(appUpdateUrlString()));

    service->catalog().setUpdateAvailable(false);
    mainWindow()->actionSyncButton();
    waitForSyncToEnd();
    EXPECT_TRUE(mainWindow()->appUpdateAvailableMessage()->isVisible());

    // A new library window, after the next sign-in, starts without it.
    AlertWatcher alerts;
    // The next confirmation is answered with the sign-out button, so sign-out goes ahead.
    alerts.answerWith("Logg ut");
    mainWindow()->actionLogoutMenuButton();
    delegate->performLoginUserID(demoUserId, service->accounts().issueKey(demoUserId), QString(), QString());
    EXPECT_TRUE(mainWindow()->appUpdateAvailableMessage()->isHidden());
    // Waits for the new window's sync so the test ends with none running.
    waitForSyncToEnd();
}

TEST_F(MainWindowTest, SignOutAsksThenEndsTheKeyAtTheServiceAndShowsSignInWithNoCookies)
{
    signIn();
    const QString key = delegate->stateManager()->loggedInUser()->apiAccessKey();
    AlertWatcher alerts;
    // First the question is answered with "Avbryt": nothing changes and no logout request is sent.
    alerts.answerWith("Avbryt");
    action("logoutMenuItem")->trigger();
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.texts()[0],
              QString("Sikker på at du vil logge ut?\nHusk at du trenger internett-tilkobling for å logge inn igjen."));
    EXPECT_EQ(alerts.buttons()[0], QStringList({"Logg ut", "Avbryt"}));
    EXPECT_NE(delegate->stateManager()->loggedInUser(), nullptr);
    EXPECT_TRUE(mainWindow()->window()->isVisible());
    EXPECT_TRUE(service->requestsTo("/macapp/xml/logout").empty());

    // A session cookie put in the shared store before sign-out, to show that sign-out empties it.
    QNetworkCookie cookie("LOSessionID", "abc");
    cookie.setDomain("127.0.0.1");
    cookie.setPath("/");
    platform::HttpSession::shared().cookieStore()->insertCookie(cookie);
    MainWindowWindowController* controller = mainWindow();
    QPointer<QWidget> window = controller->window();
    alerts.answerWith("Logg ut");
    controller->actionLogoutMenuButton();
    // All of this has happened by the time the call returns.
    EXPECT_EQ(delegate->stateManager()->loggedInUser(), nullptr);
    EXPECT_EQ(mainWindow(), nullptr);
    ASSERT_NE(delegate->loginWindowController(), nullptr);
    EXPECT_TRUE(delegate->loginWindowController()->window()->isVisible());
    EXPECT_TRUE(!window || !window->isVisible());
    EXPECT_TRUE(platform::HttpSession::shared().cookieStore()->cookies().isEmpty());

    // The logout request goes out afterwards, carrying the user id and the old key, and the
    // service then treats that key as ended.
    ASSERT_TRUE(waitFor([this] { return !service->requestsTo("/macapp/xml/logout").empty(); }));
    const auto logout = service->requestsTo("/macapp/xml/logout").front();
    EXPECT_EQ(logout.formValue("x_user_id"), QString::number(demoUserId));
    EXPECT_EQ(logout.formValue("x_api_access_key"), key);
    ASSERT_TRUE(waitFor([this, key] { return !service->accounts().keyIsValid(demoUserId, key); }));
    // Runs pending deferred deletions, so the old window is gone by now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(MainWindowTest, ForcedSignOutFromASyncAnswerWhileTheAboutPageIsOpenEndsCleanly)
{
    signIn();
    const QString key = delegate->stateManager()->loggedInUser()->apiAccessKey();
    service->hold(syncPath);
    mainWindow()->actionSyncButton();
    ASSERT_TRUE(waitFor([this] { return service->heldCount(syncPath) == 1; }));
    // An ended key makes the service's answer demand a forced sign-out.
    ASSERT_TRUE(service->accounts().endKey(demoUserId, key));

    QPointer<MainWindowWindowController> controller = mainWindow();
    bool pageWasShown = false;
    // Queued before the About call below, this runs inside the page window's loop: it checks the
    // page, releases the sync, waits half a second and closes the page.
    QTimer::singleShot(0, controller, [&] {
        PageRequestWebViewWindowController* page = controller->pageRequestWebViewWindowController();
        ASSERT_NE(page, nullptr);
        pageWasShown = page->window()->isVisible();
        // A second About while the page is up opens nothing.
        controller->actionAboutAppMenuButton();
        EXPECT_EQ(controller->pageRequestWebViewWindowController(), page);
        service->release(syncPath);
        QTest::qWait(500);
        // The answer waits for the page window's loop to end.
        EXPECT_NE(delegate->stateManager()->loggedInUser(), nullptr);
        page->window()->close();
    });
    controller->actionAboutAppMenuButton();
    EXPECT_TRUE(pageWasShown);
    // With the page closed the held answer goes through: the user is signed out and the sign-in
    // window shown.
    ASSERT_TRUE(waitFor([this] { return delegate->loginWindowController() != nullptr; }));
    EXPECT_EQ(delegate->stateManager()->loggedInUser(), nullptr);
    EXPECT_EQ(mainWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controller.isNull());
}

class LibraryKeyboardTest : public MainWindowTest
{
protected:
    // Signs in, adds books enough for several screens and brings the window to the front.
    void signInWithALongList()
    {
        signIn();
        for (int i = 0; i < 40; ++i)
            addProduct(200 + i, QStringLiteral("Bok %1").arg(i, 2, 10, QChar('0')), 1000 - i);
        mainWindow()->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow()->window()));
    }

    // The index of the book whose item has the keyboard focus; -1 when no item has it.
    int focusedIndex() const
    {
        for (int i = 0; i < mainWindow()->collectionView()->numberOfItems(); ++i)
            if (ProductCell* cell = cellAt(i); cell && cell->hasFocus())
                return i;
        return -1;
    }

    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent to the focus widget, which can be the list or one of its items.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    bool inList(QWidget* widget) const
    {
        // True for the list and for anything inside it.
        return widget == mainWindow()->collectionView() || mainWindow()->collectionView()->isAncestorOf(widget);
    }
};

TEST_F(LibraryKeyboardTest, ArrowKeysMoveThroughTheBooksAndReturnOpensTheChosenOneAsAClickDoes)
{
    signInWithALongList();
    platform::CollectionView* list = mainWindow()->collectionView();
    const int count = list->numberOfItems();
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusedIndex(), 0);

    // Expected index after each key: Up at index 0 stays at 0, and -1 for Page Down means any
    // index, only checked to be in sight.
    const std::vector<std::pair<Qt::Key, int>> moves { { Qt::Key_Down, 1 }, { Qt::Key_Down, 2 }, { Qt::Key_Up, 1 },
        { Qt::Key_End, count - 1 }, { Qt::Key_Up, count - 2 }, { Qt::Key_Home, 0 }, { Qt::Key_Up, 0 },
        { Qt::Key_PageDown, -1 } };
    for (const auto& [pressed, expected] : moves) {
        key(pressed);
        const int index = focusedIndex();
        ASSERT_GE(index, 0) << QKeySequence(pressed).toString().toStdString();
        if (expected >= 0) {
            EXPECT_EQ(index, expected) << QKeySequence(pressed).toString().toStdString();
        }
        // The focused book is always in sight.
        EXPECT_TRUE(list->viewport()->rect().contains(cellAt(index)->geometry()));
    }
    const int afterPage = focusedIndex();
    // Page Down from the top moves past index 2 and scrolls the list.
    EXPECT_GT(afterPage, 2);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);

    Product* chosen = cellAt(afterPage)->representedProduct();
    key(Qt::Key_Return);
    ASSERT_EQ(mainWindow()->bookViewerWindowControllers().size(), 1u);
    EXPECT_EQ(mainWindow()->bookViewerWindowControllers().front()->representedProduct(), chosen);
    // What a click does: the book comes first and the list goes to the top.
    EXPECT_EQ(mainWindow()->products().front(), chosen);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST_F(LibraryKeyboardTest, TheFocusedBookSurvivesScrollingAndTabLeavesTheListBothWays)
{
    signInWithALongList();
    platform::CollectionView* list = mainWindow()->collectionView();
    list->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    ASSERT_EQ(focusedIndex(), 1);

    // The wheel takes the book out of sight: the list keeps the keys and goes on from there.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_TRUE(inList(QApplication::focusWidget()));
    key(Qt::Key_Down);
    ASSERT_EQ(focusedIndex(), 2);
    EXPECT_TRUE(list->viewport()->rect().contains(cellAt(2)->geometry()));

    // Shift+Tab leaves the list, Tab comes back to the same book, and Tab again leaves it forward.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    QWidget* before = QApplication::focusWidget();
    EXPECT_FALSE(inList(before));
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedIndex(), 2);
    key(Qt::Key_Tab);
    EXPECT_FALSE(inList(QApplication::focusWidget()));

    // Under the edit overlay the list is out of the keyboard's reach too.
    mainWindow()->actionEditButton();
    // Thirty presses of Tab, each checked, never land in the list while editing.
    for (int i = 0; i < 30; ++i) {
        key(Qt::Key_Tab);
        ASSERT_FALSE(inList(QApplication::focusWidget()));
    }
    mainWindow()->actionEditDoneButton();
}

TEST_F(LibraryKeyboardTest, ControlQTriggersQuit)
{
    signInWithALongList();
    QSignalSpy triggered(action("quitMenuItem"), &QAction::triggered);
    mainWindow()->collectionView()->setFocus(Qt::TabFocusReason);
    // Ctrl+Q from the list must reach the quit menu item's action.
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(triggered.count(), 1);
}
