// What the benchmarks of the reader's windows share: a throw-away HOME for the store and the files, and
// the bench user signed in with the service out of reach, so that the library window's first
// synchronisation fails at once.
#pragma once

#include "Measurements.h"

#include "app/AppDelegate.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/Product.h"
#include "platform/Settings.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncManager.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QTemporaryDir>

namespace bench
{

// Before the application object is made: the store and the user's folders land in the directory.
inline void useHome(const QTemporaryDir& home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
}

constexpr qint32 benchUserID = 42;

// Launches and signs the bench user in; returns the library window once its synchronisation has failed.
inline MainWindowWindowController* signInWithoutService(AppDelegate& delegate)
{
    // Nothing listens there.
    platform::Settings settings = platform::Settings::compiledIn();
    settings.serverBaseUrl = QStringLiteral("http://127.0.0.1:9");
    platform::Settings::replace(settings);
    delegate.applicationDidFinishLaunching();
    delegate.performLoginUserID(benchUserID, QStringLiteral("bench-key"), QStringLiteral("Bench"), QString());
    waitUntil([&] { return !delegate.syncManager()->isSyncingAtTheMoment(); });
    return delegate.mainWindowWindowController();
}

// A book product of the signed-in user with one Bokmål edition that opens on page 1; its file is the caller's.
inline Book* addProductWithBook(AppDelegate& delegate, qint32 productID, qint32 bookID, const QString& title)
{
    platform::ObjectContext* context = delegate.managedObjectContext();
    auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
    product->fillWithEmptyStrings();
    product->setDbid(productID);
    product->setType(1);
    product->setTitle(title);
    auto* book = insertNewObjectWithEmptyStrings<Book>(context);
    book->setDbid(bookID);
    book->setLanguage(QStringLiteral("Bokmål"));
    book->setDefaultPage(1);
    book->setParentProduct(product);
    product->setOwner(delegate.stateManager()->loggedInUser());
    return book;
}

// What a benchmark of the reader's windows makes first thing in main: offscreen unless a platform is named,
// a throw-away HOME, the application, and the bench user signed in with the library window up.
struct SignedInReader {
    SignedInReader(int& argc, char** argv)
        : prepared((prepare(home), true))
        , app(argc, argv)
        , library(signInWithoutService(delegate))
    {
    }

    QTemporaryDir home;
    bool prepared;
    QApplication app;
    AppDelegate delegate;
    MainWindowWindowController* library;

private:
    static void prepare(const QTemporaryDir& home)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        useHome(home);
    }
};

// The bench user's key leaves the keyring with the run.
inline void forgetBenchUser()
{
    StateManager::credentialStore().remove(QString::number(benchUserID));
}

} // namespace bench
