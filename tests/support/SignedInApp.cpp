/*
 * Launches the app delegate and signs a user in through its state manager. Teardown removes that
 * user's keyring entry, destroys the delegate and flushes deferred deletions. m_home is declared
 * before the delegate, so HOME is redirected before the delegate exists and is restored only after
 * it is gone.
 */
#include "tests/support/SignedInApp.h"

#include "app/AppDelegate.h"
#include "app/StateManager.h"

#include <QCoreApplication>
#include <QEvent>

SignedInApp::SignedInApp(qint32 userID, const QString& apiAccessKey)
    : m_appDelegate(std::make_unique<AppDelegate>())
    , m_userID(userID)
{
    m_appDelegate->applicationDidFinishLaunching();
    m_appDelegate->stateManager()->loginUserID(
        userID, apiAccessKey, QStringLiteral("Test User"), QStringLiteral("test@lesora.example"));
}

SignedInApp::~SignedInApp()
{
    // Credentials are keyed by the user ID written as text.
    StateManager::credentialStore().remove(QString::number(m_userID));
    m_appDelegate.reset();
    // Objects handed to deleteLater by the delegate's teardown are deleted now rather than leaking
    // into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

User* SignedInApp::user() const
{
    return m_appDelegate->stateManager()->loggedInUser();
}
