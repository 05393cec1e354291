// What the benchmarks of the reader's windows share: a throw-away HOME for the store and the files, and
// the bench user signed in with the service out of reach, so that the library window's first
// synchronisation fails at once.
#pragma once

#include "Measurements.h"

#include "app/AppDelegate.h"
#include "app/StateManager.h"
#include "platform/Settings.h"
#include "server/SyncManager.h"
#include "windows/MainWindowWindowController.h"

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

// The bench user's key leaves the keyring with the run.
inline void forgetBenchUser()
{
    StateManager::credentialStore().remove(QString::number(benchUserID));
}

} // namespace bench
