#pragma once

#include "tests/support/TempHome.h"

#include <QString>

#include <memory>

class AppDelegate;
class User;

// A launched application in a throw-away HOME with the user signed in through its session, without
// the windows that a sign-in would open: tests drive the managers and requests themselves.
class SignedInApp
{
public:
    SignedInApp(qint32 userID, const QString& apiAccessKey);
    ~SignedInApp();
    SignedInApp(const SignedInApp&) = delete;
    SignedInApp& operator=(const SignedInApp&) = delete;

    AppDelegate& appDelegate() { return *m_appDelegate; }
    // The signed-in user; none after a sign-out.
    User* user() const;
    const TempHome& home() const { return m_home; }

private:
    TempHome m_home;
    std::unique_ptr<AppDelegate> m_appDelegate;
    qint32 m_userID;
};
