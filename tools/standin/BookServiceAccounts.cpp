/*
 * Handles the four XML actions. The two sign-ins issue a fresh access key and answer with the
 * user, sign-out ends the caller's key, and the synchronisation lists the whole catalog. Both
 * sign-ins share signedInAnswer and differ only in how the account is found and in the usertype
 * and username they report.
 */
#include "tools/standin/BookService.h"

#include "tools/standin/SyncAnswer.h"
#include "tools/standin/XmlElement.h"

namespace standin
{

Answer BookService::xmlAction(
    const QString& action, const UrlEncodedForm& form, const Caller& caller, const RecordedRequest& request) const
{
    // The sign-ins come before the account check because they are how a reader without a live key
    // gets one.
    if (action == QStringLiteral("login"))
        return login(form);
    if (action == QStringLiteral("login_with_existing_session"))
        return loginWithExistingSession(request);

    if (!caller.account)
        return refusal(QStringLiteral("Du er ikke logget inn."), true);
    if (action == QStringLiteral("logout")) {
        // Only the key this request carried ends; other keys of the same user stay valid.
        m_accounts.endKey(caller.account->userId, caller.key);
        return Answer::xml(XmlElement(QStringLiteral("response"))
                               .attribute(QStringLiteral("success"), QStringLiteral("1"))
                               .document());
    }
    // Only "sync" reaches this point, as knownAction allows no other XML action; every account
    // gets the same product list.
    SyncAnswer::Flags flags;
    flags.updateAvailable = m_catalog.updateAvailable();
    flags.mostRecentAppVersion = m_catalog.mostRecentAppVersion();
    return Answer::xml(SyncAnswer::document(m_catalog.products(), flags));
}

Answer BookService::login(const UrlEncodedForm& form) const
{
    // Missing fields become empty strings and are matched like any other input.
    const QString email = form.value(QStringLiteral("email")).value_or(QString());
    const QString password = form.value(QStringLiteral("password")).value_or(QString());
    const auto account = m_accounts.findByCredentials(email, password);
    if (!account)
        return refusal(QStringLiteral("Feil e-postadresse eller passord."));
    return signedInAnswer(*account, QStringLiteral("lesora"), account->email);
}

Answer BookService::loginWithExistingSession(const RecordedRequest& request) const
{
    // A value of "deleted" is how a session cookie reads after the web site signed out.
    const auto sessionId = request.cookie(sessionCookieName().toLatin1());
    // With no cookie, or with "deleted", no session is looked up and the reader gets a refusal
    // without forcelogout.
    const auto account = sessionId && *sessionId != "deleted"
        ? m_accounts.sessionAccount(QString::fromLatin1(*sessionId))
        : std::nullopt;
    if (!account)
        return refusal(QStringLiteral("Fant ingen gyldig innlogging."));
    return signedInAnswer(*account, QStringLiteral("FEIDE"), account->feideUsername);
}

Answer BookService::signedInAnswer(const Account& account, const QString& userType, const QString& username) const
{
    // Each sign-in issues a new key, so two sign-ins of one user leave two valid keys.
    const QString key = m_accounts.issueKey(account.userId);
    XmlElement user(QStringLiteral("user"));
    user.attribute(QStringLiteral("id"), QString::number(account.userId))
        .child(QStringLiteral("email"), account.email)
        .child(QStringLiteral("fullname"), account.fullName)
        .child(QStringLiteral("username"), username)
        .child(QStringLiteral("usertype"), userType);
    XmlElement root(QStringLiteral("response"));
    root.attribute(QStringLiteral("success"), QStringLiteral("1"))
        .child(QStringLiteral("apiaccesskey"), key)
        .child(std::move(user));
    return Answer::xml(root.document());
}

} // namespace standin
