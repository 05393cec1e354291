/*
 * Builds the viewer's Norwegian messages, each as a text, a recovery suggestion and a detail.
 * Errors from a domain that these functions do not handle take the platform alert's own texts. The
 * program's own errors and the download errors become sentences that name the book or the
 * soundtrack in its definite form. The platform's description of the error always ends up as the
 * detail.
 */
#include "viewer/BookViewerMessage.h"

#include "app/Common.h"
#include "platform/net/FileDownload.h"
#include "platform/ui/Alert.h"

#include <QFileInfo>

namespace
{

using Subject = BookViewerMessage::Subject;

QString definite(Subject subject)
{
    // Definite forms that fit into the middle of a sentence; capitalised is used where the subject
    // starts one.
    return subject == BookViewerMessage::Book ? QStringLiteral("boka") : QStringLiteral("lydsporet");
}

QString capitalised(const QString& text)
{
    // An empty text stays empty, since left(1) and mid(1) then return nothing.
    return text.left(1).toUpper() + text.mid(1);
}

// Recovery suggestions that several messages share.
const QString tryAgain = QStringLiteral("Prøv igjen.");
const QString tryAgainLater = QStringLiteral("Prøv igjen senere.");
const QString checkDisk = QStringLiteral("Kontroller at det er ledig plass på disken, og prøv igjen.");
const QString contactSupport = QStringLiteral("Ta kontakt med kundestøtte via Hjelp-menyen i biblioteket.");

BookViewerMessage notDelivered(Subject subject, const QString& detail)
{
    // The detail is passed in by the caller, so one sentence serves for status errors and for
    // unlisted download errors.
    return { QStringLiteral("Tjenesten kunne ikke levere %1.").arg(definite(subject)), tryAgainLater, detail };
}

// As the platform tells it: the network's errors have their own sentences there.
BookViewerMessage platformMessage(const platform::Error& error)
{
    // Text, suggestion and detail all come from the platform alert.
    return { platform::Alert::errorText(error), platform::Alert::errorRecoverySuggestion(error),
        platform::Alert::errorDescription(error) };
}

} // namespace

BookViewerMessage BookViewerMessage::bookFileUnreadable(const QString& path)
{
    // The path and the file's size in bytes go into the detail.
    const QString detail = QStringLiteral("Fila kunne ikke leses som et PDF-dokument: %1 (%2 byte).")
                               .arg(path)
                               .arg(QFileInfo(path).size());
    // The detail is the platform's description of an error in the program's domain, code 104, that
    // carries the path and the size.
    return { QStringLiteral("Boka som er lagret på denne maskinen, kan ikke åpnes."),
        QStringLiteral("Slett den lagrede kopien: trykk «Rediger» i biblioteket og deretter «Slett bok» ved boka. "
                       "Neste gang du åpner boka, lastes den ned på nytt."),
        platform::Alert::errorDescription({ lesoraErrorDomain, 104, detail }) };
}

BookViewerMessage BookViewerMessage::bookFilePasswordProtected(const QString& path)
{
    const QString detail = QStringLiteral("PDF-dokumentet er låst med passord: %1").arg(path);
    // The same code 104 as for an unreadable file; only the detail's text differs.
    return { QStringLiteral("Boka er beskyttet med passord og kan ikke åpnes her."), contactSupport,
        platform::Alert::errorDescription({ lesoraErrorDomain, 104, detail }) };
}

BookViewerMessage BookViewerMessage::sessionEnded(Subject subject, const QString& serviceMessage)
{
    // A message that is only whitespace counts as no reason given.
    const QString said = serviceMessage.trimmed().isEmpty()
        ? QStringLiteral("Tjenesten oppga ingen grunn.")
        : QStringLiteral("Tjenesten svarte: «%1»").arg(serviceMessage.trimmed());
    return {
        QStringLiteral("Du er ikke lenger logget inn hos tjenesten, så %1 kan ikke lastes ned.").arg(definite(subject)),
        QStringLiteral("Logg inn på nytt: velg «Logg ut…» i Konto-menyen i biblioteket, og logg deretter inn igjen "
                       "med e-postadressen og passordet ditt eller med Feide. Prøv så igjen."),
        QStringLiteral("Tjenesten avviste forespørselen om nedlastingsadressen og ba om ny innlogging "
                       "(forcelogout=\"1\"). %1")
            .arg(said)
    };
}

BookViewerMessage BookViewerMessage::addressRequestFailed(Subject subject, const platform::Error& error)
{
    // Errors outside the program's domain are told in the platform's words.
    if (error.domain != lesoraErrorDomain)
        return platformMessage(error);
    // The program's error 102: the service answered with another status than 200.
    if (error.code == 102)
        return notDelivered(subject, platform::Alert::errorDescription(error));
    // Any other code of the program's own is told as a failed connection.
    return { QStringLiteral("Kunne ikke koble til tjenesten."), tryAgainLater,
        platform::Alert::errorDescription(error) };
}

BookViewerMessage BookViewerMessage::noDownloadAddress(Subject subject, const platform::Error& error)
{
    return { QStringLiteral("Tjenesten oppga ingen adresse som %1 kan lastes ned fra.").arg(definite(subject)),
        tryAgainLater, platform::Alert::errorDescription(error) };
}

BookViewerMessage BookViewerMessage::downloadFailed(Subject subject, const platform::Error& error)
{
    // Only FileDownload's own codes get sentences of their own here.
    if (error.domain != platform::FileDownload::errorDomain())
        return platformMessage(error);
    const QString detail = platform::Alert::errorDescription(error);
    switch (error.code) {
    case platform::FileDownload::RedirectRefused:
        return { QStringLiteral("Nedlastingen ble stoppet fordi den ble sendt videre til en adresse som ikke er "
                                "tillatt."),
            tryAgainLater, detail };
    case platform::FileDownload::Interrupted:
        return { QStringLiteral("Nedlastingen av %1 ble avbrutt før hele fila var mottatt.").arg(definite(subject)),
            tryAgain, detail };
    case platform::FileDownload::NotSaved:
        return { QStringLiteral("%1 kunne ikke lagres på denne maskinen.").arg(capitalised(definite(subject))),
            checkDisk, detail };
    }
    // A download code that the switch does not list is told as a file the service could not
    // deliver.
    return notDelivered(subject, detail);
}

BookViewerMessage BookViewerMessage::notABook(qint64 size)
{
    // The size in bytes goes into the detail.
    return { QStringLiteral("Fila fra tjenesten var ikke en bok."),
        QStringLiteral("Prøv igjen senere. Skjer det igjen, kan du ta kontakt med kundestøtte via Hjelp-menyen i "
                       "biblioteket."),
        QStringLiteral("Fila på %1 byte begynner ikke som et PDF-dokument (%PDF-).").arg(size) };
}

BookViewerMessage BookViewerMessage::notMovedIntoPlace(Subject subject, const platform::Error& error)
{
    // The same sentence and suggestion as a download that could not be saved.
    return { QStringLiteral("%1 kunne ikke lagres på denne maskinen.").arg(capitalised(definite(subject))), checkDisk,
        platform::Alert::errorDescription(error) };
}
