#pragma once

#include "tools/standin/AccountRegistry.h"
#include "tools/standin/Answer.h"
#include "tools/standin/Catalog.h"
#include "tools/standin/ClientCheck.h"
#include "tools/standin/RecordedRequest.h"
#include "tools/standin/UrlEncodedForm.h"

#include <QString>

#include <optional>

namespace standin
{

// What the book service answers, computed from the sample library and the accounts.
//
// Refusals, as the service would give them:
// - An XML or file action whose client constant or check values are wrong, whose access key was not issued
//   to that user (or was ended by logout), or that needs a signed-in user and has none: status 200 with
//   success="0" and an errormessage; a missing or unknown key also sets forcelogout="1", which makes the
//   reader sign out after a synchronisation. The reader shows refusals as such.
// - A page request refused the same way: 403 with a small HTML page.
// - A body that is not application/x-www-form-urlencoded: 415; a body with a broken escape or bytes that
//   are not UTF-8: 400. Any other method than POST on an action: 405. Unknown paths and actions: 404.
//
// Download addresses are plain paths of the stand-in (the real service signs them); a GET of them needs
// no credentials, so that tests can fetch and hold them by path.
class BookService
{
public:
    BookService(const ClientCheck& check, AccountRegistry& accounts, const Catalog& catalog);

    Answer answer(const RecordedRequest& request, const QString& baseUrl) const;

    static QString bookFilePath(int bookId);
    static QString coverPath(int productId);
    static QString soundtrackPath(int bookId, int version);
    static QString feideSignInPath() { return QStringLiteral("/feide/login"); }
    static QString resetPasswordPath() { return QStringLiteral("/web/reset_password"); }
    static QString sessionCookieName() { return QStringLiteral("LOSessionID"); }

private:
    // Who sent an accepted request: the user id it claims, and the account when its access key is one
    // issued to that user.
    struct Caller {
        std::optional<int> userId;
        std::optional<Account> account;
        QString key;
    };

    Answer action(const RecordedRequest& request, const QString& baseUrl) const;
    static bool knownAction(const QString& family, const QString& action);
    Caller caller(const ClientCheck::Outcome& outcome, const UrlEncodedForm& form) const;

    // Sign-in, sign-out and the synchronisation (BookServiceAccounts.cpp).
    Answer xmlAction(
        const QString& action, const UrlEncodedForm& form, const Caller& caller, const RecordedRequest& request) const;
    Answer login(const UrlEncodedForm& form) const;
    Answer loginWithExistingSession(const RecordedRequest& request) const;
    Answer signedInAnswer(const Account& account, const QString& userType, const QString& username) const;

    // Download addresses and the downloads themselves (BookServiceFiles.cpp).
    Answer fileAction(const QString& action, const UrlEncodedForm& form, const QString& baseUrl) const;
    Answer download(const QString& path) const;

    // The web pages and their forms (BookServicePages.cpp).
    Answer pageAction(
        const QString& action, const UrlEncodedForm& form, const Caller& caller, const QString& baseUrl) const;
    Answer webForm(const RecordedRequest& request) const;

    static Answer refusal(const QString& message, bool forceLogout = false);

    const ClientCheck& m_check;
    AccountRegistry& m_accounts;
    const Catalog& m_catalog;
};

} // namespace standin
