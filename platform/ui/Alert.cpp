/*
 * Turns errors into alert texts and shows message boxes. presentation() picks a sentence and
 * advice: network codes through a table, a failed store save with a disk-space hint, other errors
 * with their own message. errorText, errorRecoverySuggestion and errorDetail each derive from it.
 * Every alert goes through exec(), which makes all texts plain and adds the buttons in order, the
 * first as default and the last as escape. It then runs the box through the run-loop gate and maps
 * the clicked button back to its index.
 */
#include "platform/ui/Alert.h"

#include "platform/net/HttpSession.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/RunLoopGate.h"

#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>

#include <optional>

namespace platform
{

namespace
{

    struct Presentation {
        QString text;
        QString recoverySuggestion;
    };

    // Shared advice for every failure to reach the server.
    const QString checkConnection = QStringLiteral("Kontroller at du har tilgang til internett, og prøv igjen.");

    std::optional<Presentation> networkPresentation(int code)
    {
        switch (code) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::UnknownNetworkError:
            return Presentation { QStringLiteral("Kunne ikke koble til serveren."), checkConnection };
        case QNetworkReply::HostNotFoundError:
            return Presentation { QStringLiteral("Fant ikke serveren."), checkConnection };
        case QNetworkReply::TimeoutError:
            return Presentation { QStringLiteral("Serveren svarte ikke i tide."),
                QStringLiteral("Prøv igjen senere.") };
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::InsecureRedirectError:
            return Presentation { QStringLiteral("Kunne ikke opprette en sikker forbindelse til serveren."),
                QString() };
        case QNetworkReply::OperationCanceledError:
            return Presentation { QStringLiteral("Forbindelsen til serveren ble avbrutt."),
                QStringLiteral("Prøv igjen.") };
        // Qt reports an HTTP status as a content error only with its answer; what reaches an alert with
        // this code is an answer refused while it arrived, for being larger than the program accepts.
        case QNetworkReply::UnknownContentError:
            return Presentation { QStringLiteral("Svaret fra serveren var for stort."), QString() };
        }
        // Every code in Qt's proxy range is shown as a failure to connect.
        if (code >= QNetworkReply::ProxyConnectionRefusedError && code <= QNetworkReply::UnknownProxyError)
            return Presentation { QStringLiteral("Kunne ikke koble til serveren."), checkConnection };
        // Any other network code gets a generic sentence, so networkPresentation never returns
        // nullopt and a network error never falls back to the domain-and-code wording.
        return Presentation { QStringLiteral("Det oppstod en feil i forbindelsen med serveren."),
            QStringLiteral("Prøv igjen senere.") };
    }

    std::optional<Presentation> presentation(const Error& error)
    {
        if (error.domain == HttpSession::errorDomain())
            return networkPresentation(error.code);
        // Only SaveFailed gets the disk advice; other store codes fall through to their message,
        // if any.
        if (error.domain == ObjectContext::errorDomain() && error.code == ObjectContext::SaveFailed)
            return Presentation { QStringLiteral("Endringene kunne ikke lagres."),
                QStringLiteral("Kontroller at det er ledig plass på disken.") };
        // Errors of other domains that carry a message speak the user's language already.
        if (!error.message.isEmpty())
            return Presentation { error.message, QString() };
        // Nothing to say: errorText then uses its generic wording and errorRecoverySuggestion
        // gives an empty string.
        return std::nullopt;
    }

} // namespace

int Alert::run(const QString& messageText, const QString& informativeText, const QStringList& buttons, QWidget* parent)
{
    QMessageBox box(parent);
    box.setText(messageText);
    box.setInformativeText(informativeText);
    return exec(box, buttons);
}

void Alert::presentError(const Error& error, QWidget* parent)
{
    presentFailure(errorText(error), errorRecoverySuggestion(error), errorDetail(error), parent);
}

void Alert::presentFailure(
    const QString& text, const QString& recoverySuggestion, const QString& detail, QWidget* parent)
{
    QMessageBox box(parent);
    box.setText(text);
    box.setInformativeText(recoverySuggestion);
    box.setDetailedText(detail);
    exec(box, { QStringLiteral("OK") });
}

QString Alert::errorText(const Error& error)
{
    if (const auto shown = presentation(error))
        return shown->text;
    // For domain D and code 7 the sentence ends with "(D-feil 7.)".
    return QStringLiteral("Handlingen kunne ikke fullføres. (%1-feil %2.)").arg(error.domain).arg(error.code);
}

QString Alert::errorRecoverySuggestion(const Error& error)
{
    const auto shown = presentation(error);
    return shown ? shown->recoverySuggestion : QString();
}

QString Alert::errorDetail(const Error& error)
{
    // For errors of other domains the message is the sentence itself, so it is not repeated behind
    // the detail button. Details appear for network and store errors that carry a message of their
    // own.
    if (error.message.isEmpty() || error.message == errorText(error))
        return QString();
    return errorDescription(error);
}

QString Alert::errorDescription(const Error& error)
{
    if (error.message.isEmpty())
        return QStringLiteral("%1-feil %2.").arg(error.domain).arg(error.code);
    return QStringLiteral("%1-feil %2: %3").arg(error.domain).arg(error.code).arg(error.message);
}

int Alert::exec(QMessageBox& box, const QStringList& buttons)
{
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    // The texts may come from outside (a service's message): never read them as markup.
    for (auto* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    std::vector<QAbstractButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // Only the first button accepts, and every other one rejects.
        auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        auto* button = box.addButton(buttons.at(i), role);
        added.push_back(button);
        if (i == 0)
            box.setDefaultButton(button);
    }
    // Escape maps to the last button, so Esc and closing the box give the same answer as pressing
    // it.
    if (!added.empty())
        box.setEscapeButton(added.back());
    // The exec result is not used; the answer is read from clickedButton() once the gate's modal
    // run returns.
    RunLoopGate::instance().runModal([&box] { return box.exec(); });
    // Example with buttons {A, B}: clicking A returns 0, and Esc triggers B and returns 1. If
    // nothing matched, the last index is returned, or 0 when there are no buttons.
    for (size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i])
            return int(i);
    return added.empty() ? 0 : int(added.size()) - 1;
}

} // namespace platform
