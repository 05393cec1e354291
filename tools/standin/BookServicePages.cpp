/*
 * Builds the web pages reached through the page actions and handles the two web forms posted back
 * from them. A successful Feide sign-in form starts a session and sets its cookie, which
 * login_with_existing_session later reads.
 */
#include "tools/standin/BookService.h"

#include "tools/standin/WebPages.h"

namespace standin
{

Answer BookService::pageAction(
    const QString& action, const UrlEncodedForm& form, const Caller& caller, const QString& baseUrl) const
{
    const QString website = baseUrl + u'/';
    if (action == QStringLiteral("help")) {
        // No user id means signed out; a user id with a live key is a valid key; a user id whose
        // key is missing or ended is an unknown key.
        const WebPages::KeyStatus status = !caller.userId ? WebPages::KeyStatus::NotSignedIn
            : caller.account                              ? WebPages::KeyStatus::ValidKey
                                                          : WebPages::KeyStatus::UnknownKey;
        return Answer::html(WebPages::help(form.value(QStringLiteral("x_app_version")).value_or(QString()), status,
            caller.account ? caller.account->fullName : QString(), website));
    }
    if (action == QStringLiteral("register_user"))
        return Answer::html(WebPages::registerUser(website));
    if (action == QStringLiteral("reset_password"))
        return Answer::html(WebPages::resetPassword(resetPasswordPath()));
    // feide_login is the only page action left, as knownAction admits four; the empty message
    // shows the form without an error.
    return Answer::html(WebPages::feideLogin(feideSignInPath(), QString()));
}

Answer BookService::webForm(const RecordedRequest& request) const
{
    const auto form = UrlEncodedForm::parse(request.body);
    if (!form)
        return Answer::text(400, QStringLiteral("Skjemaet kan ikke leses."));
    // The reset form is answered as sent, whatever fields it holds.
    if (request.path == resetPasswordPath())
        return Answer::html(WebPages::resetPasswordSent());

    const auto account = m_accounts.findByFeideCredentials(form->value(QStringLiteral("username")).value_or(QString()),
        form->value(QStringLiteral("password")).value_or(QString()));
    if (!account)
        return Answer::html(WebPages::feideLogin(feideSignInPath(), QStringLiteral("Feil brukernavn eller passord.")));
    // A host-only cookie (no Domain attribute) for the whole site.
    Answer answer = Answer::html(WebPages::feideSignedIn(account->fullName));
    answer.setCookie = sessionCookieName().toLatin1() + '=' + m_accounts.startSession(account->userId).toLatin1()
        + "; Path=/; HttpOnly";
    return answer;
}

} // namespace standin
