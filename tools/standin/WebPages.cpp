/*
 * Renders every page as a full HTML document through page(), which escapes the title and inserts
 * the body fragment built by the public method. Values from callers go through Markup::escape via
 * e() before substitution, while the fixed markup is literal. The stylesheet gives the "feil"
 * class its red colour for error messages.
 */
#include "tools/standin/WebPages.h"

#include "tools/standin/Markup.h"

namespace standin
{

namespace
{

    QString e(const QString& text)
    {
        return Markup::escape(text);
    }

} // namespace

// The title fills both %1 places, and the body is inserted as markup because callers escape their
// values themselves. The two-argument arg() substitutes in one pass, so a "%2" inside a title is
// not replaced by the body.
QString WebPages::page(const QString& title, const QString& body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"no\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                          "<style>body{font-family:sans-serif;margin:2em;max-width:40em}label{display:block;"
                          "margin:.6em 0}.feil{color:#a00}</style>\n</head>\n<body>\n<h1>%1</h1>\n%2</body>\n</html>\n")
        .arg(e(title), body);
}

QString WebPages::help(
    const QString& appVersion, KeyStatus keyStatus, const QString& fullName, const QString& websiteUrl)
{
    // Every branch uses the same paragraph id. Only ValidKey shows fullName; the other statuses
    // ignore it.
    QString status;
    switch (keyStatus) {
    case KeyStatus::NotSignedIn:
        status = QStringLiteral("<p id=\"innlogging\">Ikke innlogget.</p>\n");
        break;
    case KeyStatus::ValidKey:
        status = QStringLiteral("<p id=\"innlogging\">Innlogget som %1. Appen sendte en gyldig tilgangsnøkkel.</p>\n")
                     .arg(e(fullName));
        break;
    case KeyStatus::UnknownKey:
        status = QStringLiteral("<p id=\"innlogging\">Appen sendte en ukjent tilgangsnøkkel.</p>\n");
        break;
    }
    // The status paragraph goes in unescaped because it is markup built above with its name
    // already escaped.
    return page(QStringLiteral("Hjelp"),
        QStringLiteral("<p>Lesora er leseprogrammet for bøkene dine. Velg en bok i biblioteket for å "
                       "begynne å lese.</p>\n<p id=\"versjon\">Appversjon %1</p>\n%2"
                       "<p><a href=\"%3\" target=\"_blank\">Lesora på nettet</a></p>\n")
            .arg(e(appVersion), status, e(websiteUrl)));
}

// The website address is escaped because it lands inside an href attribute.
QString WebPages::registerUser(const QString& websiteUrl)
{
    return page(QStringLiteral("Registrer deg"),
        QStringLiteral("<p>Du kan opprette en konto på nettsidene våre.</p>\n"
                       "<p><a href=\"%1\" target=\"_blank\">Opprett konto</a></p>\n")
            .arg(e(websiteUrl)));
}

// formPath ends up in the form's action attribute and is escaped there as well.
QString WebPages::resetPassword(const QString& formPath)
{
    return page(QStringLiteral("Glemt passord"),
        QStringLiteral("<form method=\"post\" action=\"%1\">\n"
                       "<label>E-postadresse <input name=\"email\" type=\"email\"></label>\n"
                       "<button type=\"submit\">Send nytt passord</button>\n</form>\n")
            .arg(e(formPath)));
}

QString WebPages::resetPasswordSent()
{
    return page(QStringLiteral("Glemt passord"),
        QStringLiteral("<p>Hvis adressen finnes hos oss, har vi sendt deg en e-post.</p>\n"));
}

QString WebPages::feideLogin(const QString& formPath, const QString& errorMessage)
{
    // An empty message adds nothing. Any other message becomes a paragraph of class "feil" placed
    // above the form.
    const QString error
        = errorMessage.isEmpty() ? QString() : QStringLiteral("<p class=\"feil\">%1</p>\n").arg(e(errorMessage));
    return page(QStringLiteral("Logg inn med Feide"),
        error
            + QStringLiteral("<form method=\"post\" action=\"%1\">\n"
                             "<label>Brukernavn <input name=\"username\" autocomplete=\"username\"></label>\n"
                             "<label>Passord <input name=\"password\" type=\"password\"></label>\n"
                             "<button type=\"submit\">Logg inn</button>\n</form>\n")
                  .arg(e(formPath)));
}

// The name is escaped, as on the help page.
QString WebPages::feideSignedIn(const QString& fullName)
{
    return page(
        QStringLiteral("Innlogget"), QStringLiteral("<p>Du er logget inn med Feide som %1.</p>\n").arg(e(fullName)));
}

// The message is always escaped, so a caller cannot pass markup through it.
QString WebPages::refused(const QString& message)
{
    return page(QStringLiteral("Ingen tilgang"), QStringLiteral("<p>%1</p>\n").arg(e(message)));
}

QString WebPages::home()
{
    return page(QStringLiteral("Lesora"), QStringLiteral("<p>Bøkene dine, der du er.</p>\n"));
}

// The version string is escaped like every other value.
QString WebPages::appUpdate(const QString& newestVersion)
{
    return page(QStringLiteral("Lesora-appen"), QStringLiteral("<p>Nyeste versjon er %1.</p>\n").arg(e(newestVersion)));
}

} // namespace standin
