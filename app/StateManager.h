#pragma once

#include "platform/CredentialStore.h"

#include <QString>

class ManagerDelegate;
class User;

// Which user is signed in. A null QString stands for a value that was not given.
class StateManager {
public:
    explicit StateManager(ManagerDelegate* delegate);

    void loginPreviouslyLoggedInUser();
    void loginUserID(qint32 userID, const QString& apiAccessKey, const QString& fullName, const QString& email);
    void logout();
    User* userWithID(qint32 userID);

    User* loggedInUser() const { return m_loggedInUser; }
    ManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ManagerDelegate* delegate) { m_delegate = delegate; }

    // The access keys live here, one item per user id, never in the store file.
    static platform::CredentialStore credentialStore();

private:
    void restoreAccessKey(User* user);

    ManagerDelegate* m_delegate;
    User* m_loggedInUser = nullptr;
};
