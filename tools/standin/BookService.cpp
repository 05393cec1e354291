/*
 * Routes each recorded request. Paths under /macapp/ pass the client check and then go to the XML,
 * file or page handlers in the sibling sources. Other GETs are web pages or downloads, and POSTs
 * to the Feide sign-in and password-reset paths are web forms. The caller built from the check
 * outcome and the access key decides whether an action sees a signed-in account. Refusals of XML
 * and file actions are XML with status 200.
 */
#include "tools/standin/BookService.h"

#include "tools/standin/WebPages.h"
#include "tools/standin/XmlElement.h"

#include <QStringList>

namespace standin
{

namespace
{

    bool isFormBody(const RecordedRequest& request)
    {
        const QByteArray contentType = request.header("Content-Type").value_or(QByteArray());
        // Only the media type counts, without regard to case: "application/x-www-form-urlencoded;
        // charset=UTF-8" passes, and a missing header gives an empty type and so 415.
        return contentType.split(';').first().trimmed().toLower() == "application/x-www-form-urlencoded";
    }

} // namespace

BookService::BookService(const ClientCheck& check, AccountRegistry& accounts, const Catalog& catalog)
    : m_check(check)
    , m_accounts(accounts)
    , m_catalog(catalog)
{
}

Answer BookService::answer(const RecordedRequest& request, const QString& baseUrl) const
{
    // Checked before the method, so a GET to an action path gets 405 below and never reaches the
    // downloads.
    if (request.path.startsWith(QStringLiteral("/macapp/")))
        return action(request, baseUrl);
    if (request.method == "GET") {
        if (request.path == QStringLiteral("/"))
            return Answer::html(WebPages::home());
        if (request.path == QStringLiteral("/apps/mac"))
            return Answer::html(WebPages::appUpdate(m_catalog.mostRecentAppVersion()));
        return download(request.path);
    }
    if (request.method == "POST" && (request.path == feideSignInPath() || request.path == resetPasswordPath()))
        return webForm(request);
    return Answer::text(404, QStringLiteral("Ikke funnet."));
}

bool BookService::knownAction(const QString& family, const QString& action)
{
    static const QStringList xml { QStringLiteral("login"), QStringLiteral("login_with_existing_session"),
        QStringLiteral("logout"), QStringLiteral("sync") };
    static const QStringList file { QStringLiteral("book"), QStringLiteral("soundpackage"),
        QStringLiteral("product_image") };
    static const QStringList page { QStringLiteral("help"), QStringLiteral("register_user"),
        QStringLiteral("reset_password"), QStringLiteral("feide_login") };
    return (family == QStringLiteral("xml") && xml.contains(action))
        || (family == QStringLiteral("file") && file.contains(action))
        || (family == QStringLiteral("page") && page.contains(action));
}

Answer BookService::action(const RecordedRequest& request, const QString& baseUrl) const
{
    // "/macapp/xml/login" splits into "", "macapp", "xml", "login"; a trailing slash or a deeper
    // path gives more than four parts and so 404.
    const QStringList parts = request.path.split(u'/');
    if (parts.size() != 4 || !knownAction(parts[2], parts[3]))
        return Answer::text(404, QStringLiteral("Ukjent handling."));
    const QString& family = parts[2];
    const QString& name = parts[3];
    // The checks run in this order: unknown action 404, method 405, content type 415, unreadable
    // form 400, and only then the client check.
    if (request.method != "POST")
        return Answer::text(405, QStringLiteral("Bare POST."));
    if (!isFormBody(request))
        return Answer::text(415, QStringLiteral("Skjemaet må være application/x-www-form-urlencoded."));
    const auto form = UrlEncodedForm::parse(request.body);
    if (!form)
        return Answer::text(400, QStringLiteral("Skjemaet kan ikke leses."));

    const ClientCheck::Outcome outcome = m_check.verify(*form);
    // Page actions take a request without a user id as well, so anonymous readers still get help
    // and sign-in pages; only a failed check is refused.
    if (family == QStringLiteral("page")) {
        if (outcome.verdict != ClientCheck::Verdict::Accepted)
            return Answer::html(WebPages::refused(QStringLiteral("Forespørselen kunne ikke bekreftes.")), 403);
        return pageAction(name, *form, caller(outcome, *form), baseUrl);
    }
    if (outcome.verdict == ClientCheck::Verdict::UnknownClient)
        return refusal(QStringLiteral("Ukjent klient."));
    if (outcome.verdict == ClientCheck::Verdict::BadCheckValues)
        return refusal(QStringLiteral("Forespørselen kunne ikke bekreftes."));

    const Caller who = caller(outcome, *form);
    if (family == QStringLiteral("xml"))
        return xmlAction(name, *form, who, request);
    // File actions need an account; the XML actions settle this themselves in xmlAction, since the
    // sign-ins must work without one.
    if (!who.account)
        return refusal(QStringLiteral("Du er ikke logget inn."), true);
    return fileAction(name, *form, baseUrl);
}

BookService::Caller BookService::caller(const ClientCheck::Outcome& outcome, const UrlEncodedForm& form) const
{
    Caller who;
    who.userId = outcome.userId;
    const auto key = form.value(QStringLiteral("x_api_access_key"));
    // A user id from the check without a live key for it leaves account empty, which the help page
    // reports as an unknown key.
    if (who.userId && key && m_accounts.keyIsValid(*who.userId, *key)) {
        who.account = m_accounts.find(*who.userId);
        who.key = *key;
    }
    return who;
}

Answer BookService::refusal(const QString& message, bool forceLogout)
{
    XmlElement root(QStringLiteral("response"));
    root.attribute(QStringLiteral("success"), QStringLiteral("0"));
    if (forceLogout)
        root.attribute(QStringLiteral("forcelogout"), QStringLiteral("1"));
    root.child(QStringLiteral("errormessage"), message);
    return Answer::xml(root.document());
}

} // namespace standin
