#pragma once

#include "app/AppDelegate.h"
#include "platform/Settings.h"
#include "tests/support/TempHome.h"
#include "tools/standin/StandinService.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class BookViewerWindowController;
class MainWindowWindowController;
class Product;

// The library window against the stand-in service: a temporary HOME with the real store, the
// stand-in on a free port as the service, links to the desktop caught, and the demo account
// signed in with a key the stand-in issued.
class LibraryFixture : public ::testing::Test
{
protected:
    static constexpr int demoUserId = 1001;

    void SetUp() override;
    void TearDown() override;

    // Launches with nobody signed in, then signs the demo user in, which opens the library window
    // and its first synchronisation; returns once that has ended.
    void signIn();
    void waitForSyncToEnd();
    // Ends the run of the application delegate.
    void shutDown();
    // Runs the event loop until the condition holds (at most ten seconds).
    static bool waitFor(const std::function<bool()>& condition);
    // Runs the event loop until a timer of that many milliseconds, started now, has fired: every one-shot step
    // scheduled before and due by then has run too, however late a loaded machine lets the timers fire.
    static void waitPast(int milliseconds);

    MainWindowWindowController* mainWindow() const;
    // Opens the product from the library as a click does, starts the chooser's edition when the window
    // asks for one, and returns once the book shows in the page view (downloaded from the stand-in when
    // it is not on disk); none when it did not show.
    BookViewerWindowController* openBook(qint32 productID);
    // The open viewer of the product; none when there is none.
    BookViewerWindowController* viewerOf(qint32 productID) const;
    Product* productWithID(qint32 dbid) const;
    int syncRequestCount() const;
    QString documents() const { return home.documents(); }
    QString userFolder() const;

    TempHome home;
    std::unique_ptr<standin::StandinService> service;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<QUrl> openedLinks;

private:
    // The settings the test process runs with, among them its own name in the shared keyring.
    platform::Settings m_previousSettings;
};
