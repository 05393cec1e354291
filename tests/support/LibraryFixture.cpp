#include "tests/support/LibraryFixture.h"

#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/DesktopOpener.h"
#include "platform/Settings.h"
#include "server/ProductImageServerRequest.h"
#include "server/SyncManager.h"
#include "viewer/BookViewerWindowController.h"
#include "windows/MainWindowWindowController.h"
#include "windows/ProductImageCache.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

void LibraryFixture::SetUp()
{
    // Saved so that TearDown can put them back, including this process's own keyring name.
    m_previousSettings = platform::Settings::current();
    const platform::Settings compiled = platform::Settings::compiledIn();
    service = std::make_unique<standin::StandinService>(compiled.clientNonce, compiled.checkTemplate);
    // A fatal failure in SetUp makes gtest skip the test body.
    ASSERT_TRUE(service->start());
    platform::Settings settings = compiled;
    // Parallel test processes share one keyring: each keeps its own name in it.
    settings.credentialService = m_previousSettings.credentialService;
    settings.serverBaseUrl = service->baseUrl();
    settings.websiteUrl = service->baseUrl() + QStringLiteral("/");
    settings.appUpdateUrl = service->baseUrl() + QStringLiteral("/apps/mac?updateFrom=1.4.0");
    settings.sessionCookieDomain = QStringLiteral("127.0.0.1");
    platform::Settings::replace(settings);
    platform::DesktopOpener::setHook([this](const QUrl& url) { openedLinks.push_back(url); });
}

void LibraryFixture::TearDown()
{
    shutDown();
    // Removes the credentials stored under the demo user's number.
    StateManager::credentialStore().remove(QString::number(demoUserId));
    ProductImageCache::shared().clear();
    platform::DesktopOpener::setHook({});
    platform::Settings::replace(m_previousSettings);
    service->stop();
}

void LibraryFixture::shutDown()
{
    // Cover requests still on their way would otherwise reach products of the store that goes with
    // the delegate.
    if (delegate && delegate->fileManager())
        for (const auto& request : delegate->fileManager()->productImageRequests())
            request->cancel();
    delegate.reset();
    // Objects that the delegate's teardown scheduled for later deletion are deleted now, before
    // the remaining cleanup runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void LibraryFixture::signIn()
{
    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    const QString key = service->accounts().issueKey(demoUserId);
    delegate->performLoginUserID(
        demoUserId, key, QStringLiteral("Kari Nordmann"), QStringLiteral("demo@lesora.example"));
    // A fatal assertion here returns only from signIn; the calling test goes on unless it checks
    // HasFatalFailure.
    ASSERT_NE(mainWindow(), nullptr);
    waitForSyncToEnd();
}

void LibraryFixture::waitForSyncToEnd()
{
    ASSERT_TRUE(waitFor([this] { return !delegate->syncManager()->isSyncingAtTheMoment(); }));
}

bool LibraryFixture::waitFor(const std::function<bool()>& condition)
{
    // Processes events between checks and returns false when ten seconds pass without the
    // condition holding.
    return QTest::qWaitFor(condition, 10000);
}

void LibraryFixture::waitPast(int milliseconds)
{
    // Precise timers fire in the order of their deadlines; the viewer's one-shot steps, all under two seconds, are
    // precise ones.
    QTimer sentinel;
    sentinel.setSingleShot(true);
    sentinel.setTimerType(Qt::PreciseTimer);
    // For example, waitPast(1500) returns only after every precise one-shot timer due within 1.5
    // seconds from now has fired.
    sentinel.start(milliseconds);
    EXPECT_TRUE(waitFor([&sentinel] { return !sentinel.isActive(); }));
}

MainWindowWindowController* LibraryFixture::mainWindow() const
{
    // Dereferences the delegate, so it is valid only between signIn and shutDown.
    return delegate->mainWindowWindowController();
}

BookViewerWindowController* LibraryFixture::openBook(qint32 productID)
{
    mainWindow()->openProduct(productWithID(productID), false);
    BookViewerWindowController* viewer = viewerOf(productID);
    if (!viewer)
        return nullptr;
    if (!viewer->pdfDocument() && viewer->startDownloadButton()->isEnabled())
        viewer->startDownloadButton()->click();
    // Looks the viewer up again on each check instead of keeping the pointer, and gives up after
    // ten seconds.
    if (!waitFor([this, productID] { return viewerOf(productID) && viewerOf(productID)->pdfDocument(); }))
        return nullptr;
    return viewerOf(productID);
}

BookViewerWindowController* LibraryFixture::viewerOf(qint32 productID) const
{
    for (BookViewerWindowController* viewer : mainWindow()->bookViewerWindowControllers())
        if (viewer->representedProduct() == productWithID(productID))
            return viewer;
    return nullptr;
}

Product* LibraryFixture::productWithID(qint32 dbid) const
{
    User* user = delegate->stateManager()->loggedInUser();
    // A linear search of the signed-in user's products; it returns null when none has that id.
    for (Product* product : user->products())
        if (product->dbid() == dbid)
            return product;
    return nullptr;
}

int LibraryFixture::syncRequestCount() const
{
    return int(service->requestsTo(QStringLiteral("/macapp/xml/sync")).size());
}

QString LibraryFixture::userFolder() const
{
    // For the demo user this is "<documents>/1001".
    return home.documents() + QLatin1Char('/') + QString::number(demoUserId);
}
