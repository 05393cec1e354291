#include "app/StateManager.h"

#include "app/Exceptions.h"
#include "app/FileManager.h"
#include "app/ManagerDelegate.h"
#include "model/User.h"
#include "platform/Settings.h"
#include "platform/store/ObjectContext.h"

StateManager::StateManager(ManagerDelegate* delegate)
    : m_delegate(delegate)
{
    loginPreviouslyLoggedInUser();
}

platform::CredentialStore StateManager::credentialStore()
{
    return platform::CredentialStore(platform::Settings::current().credentialService);
}

void StateManager::loginPreviouslyLoggedInUser()
{
    auto* context = m_delegate->managedObjectContext();
    if (!context)
        return;
    const auto flagged = context->fetch(User::entityName, [](const platform::ManagedObject* object) {
        return static_cast<const User*>(object)->isLoggedIn();
    });
    if (flagged.empty())
        return;
    loginUserID(static_cast<User*>(flagged.front())->dbid(), QString(), QString(), QString());
}

void StateManager::loginUserID(qint32 userID, const QString& apiAccessKey, const QString& fullName,
                               const QString& email)
{
    if (m_loggedInUser)
        throw InvalidStateException("Cannot login when already logged in");
    User* user = userWithID(userID);
    if (!user)
        return;
    if (!apiAccessKey.isNull()) {
        user->setApiAccessKey(apiAccessKey);
        credentialStore().write(QString::number(userID), apiAccessKey);
        user->setLegacyApiAccessKey(QStringLiteral(""));
    } else {
        restoreAccessKey(user);
    }
    if (!fullName.isNull())
        user->setFullName(fullName);
    if (!email.isNull())
        user->setEmail(email);
    user->setIsLoggedIn(true);
    m_loggedInUser = user;
    m_delegate->saveData();
    if (auto* fileManager = m_delegate->fileManager())
        fileManager->createFoldersWhereNecessary();
}

void StateManager::restoreAccessKey(User* user)
{
    const QString account = QString::number(user->dbid());
    if (auto stored = credentialStore().read(account)) {
        user->setApiAccessKey(*stored);
        user->setLegacyApiAccessKey(QStringLiteral(""));
        return;
    }
    const QString legacy = user->legacyApiAccessKey();
    // Without a key the user's requests still carry the key parameter, empty, as they always do once
    // signed in.
    if (legacy.isEmpty()) {
        user->setApiAccessKey(QStringLiteral(""));
        return;
    }
    // A store file from before the credential store: move its key there and out of the file,
    // but keep it in the file while the credential store cannot take it.
    user->setApiAccessKey(legacy);
    if (credentialStore().write(account, legacy))
        user->setLegacyApiAccessKey(QStringLiteral(""));
}

void StateManager::logout()
{
    if (!m_loggedInUser)
        throw InvalidStateException("Cannot logout when not logged in");
    m_loggedInUser->setIsLoggedIn(false);
    m_loggedInUser->setApiAccessKey(QStringLiteral(""));
    // A key that an old store file kept in the row, because the credential store could not take it, ends
    // with the sign-out too.
    m_loggedInUser->setLegacyApiAccessKey(QStringLiteral(""));
    credentialStore().remove(QString::number(m_loggedInUser->dbid()));
    m_loggedInUser = nullptr;
    m_delegate->saveData();
}

User* StateManager::userWithID(qint32 userID)
{
    auto* context = m_delegate->managedObjectContext();
    if (!context)
        return nullptr;
    const auto found = context->fetch(User::entityName, [userID](const platform::ManagedObject* object) {
        return static_cast<const User*>(object)->dbid() == userID;
    });
    if (!found.empty())
        return static_cast<User*>(found.back());
    auto* user = insertNewObjectWithEmptyStrings<User>(context);
    user->setDbid(userID);
    return user;
}
