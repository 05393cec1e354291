/*
 * Checks that Alert::presentError turns each platform::Error into exactly one alert whose text is
 * a Norwegian sentence picked by the error's domain and code, sometimes followed by advice on its
 * own line. The alert's detail keeps the platform's label, the numeric code and the original
 * message. Each case runs under its own AlertWatcher, which records the texts, details and button
 * lists of the alerts raised while it lives, and the test reads those back.
 */
#include "platform/net/HttpSession.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/Alert.h"
#include "tests/support/AlertWatcher.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

// GoogleTest finds this overload by argument lookup, so failing QString comparisons print as
// quoted text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace
{

// One case: the error to present, paired with the alert text and detail it must produce; an empty
// detail means the alert has no detail button.
struct Case {
    platform::Error error;
    QString shown; // the sentence, and the advice on a line of its own
    QString detail; // what the detail button opens
};

const QString net = platform::HttpSession::errorDomain();
// Connection and host-lookup failures end with this advice; timeouts and cancellations get their
// own second line instead.
const QString checkConnection = QStringLiteral("\nKontroller at du har tilgang til internett, og prøv igjen.");

TEST(Alert, EachErrorClassShowsItsNorwegianSentenceAndKeepsThePlatformsTextAsDetail)
{
    // Details read as label, "-feil", code and message, e.g. ConnectionRefusedError gives
    // "QNetworkReply-feil 1: Connection refused". Different codes can share one sentence: 1, 2 and
    // 101 all give the connect failure. Even a Norwegian message, as with code 299, stays in the
    // detail only.
    const std::vector<Case> cases {
        { { net, QNetworkReply::ConnectionRefusedError, "Connection refused" },
            "Kunne ikke koble til serveren." + checkConnection, "QNetworkReply-feil 1: Connection refused" },
        { { net, QNetworkReply::RemoteHostClosedError, "Connection closed" },
            "Kunne ikke koble til serveren." + checkConnection, "QNetworkReply-feil 2: Connection closed" },
        { { net, QNetworkReply::ProxyConnectionRefusedError, "Proxy refused" },
            "Kunne ikke koble til serveren." + checkConnection, "QNetworkReply-feil 101: Proxy refused" },
        { { net, QNetworkReply::HostNotFoundError, "Host x.invalid not found" },
            "Fant ikke serveren." + checkConnection, "QNetworkReply-feil 3: Host x.invalid not found" },
        { { net, QNetworkReply::TimeoutError, "Operation canceled" },
            "Serveren svarte ikke i tide.\nPrøv igjen senere.", "QNetworkReply-feil 4: Operation canceled" },
        { { net, QNetworkReply::SslHandshakeFailedError, "The certificate is self-signed, and untrusted" },
            "Kunne ikke opprette en sikker forbindelse til serveren.",
            "QNetworkReply-feil 6: The certificate is self-signed, and untrusted" },
        { { net, QNetworkReply::UnknownContentError, "Svaret fra tjenesten var for stort." },
            "Svaret fra serveren var for stort.", "QNetworkReply-feil 299: Svaret fra tjenesten var for stort." },
        { { net, QNetworkReply::OperationCanceledError, "Operation canceled" },
            "Forbindelsen til serveren ble avbrutt.\nPrøv igjen.", "QNetworkReply-feil 5: Operation canceled" },
        { { net, QNetworkReply::ProtocolFailure, "Protocol failure" },
            "Det oppstod en feil i forbindelsen med serveren.\nPrøv igjen senere.",
            "QNetworkReply-feil 399: Protocol failure" },
        { { platform::ObjectContext::errorDomain(), platform::ObjectContext::SaveFailed,
              "The changes could not be saved: disk I/O error" },
            "Endringene kunne ikke lagres.\nKontroller at det er ledig plass på disken.",
            QStringLiteral("platform.ObjectStore-feil %1: The changes could not be saved: disk I/O error")
                .arg(platform::ObjectContext::SaveFailed) },
        // Other errors that carry a message bring it in the user's language.
        { { "FileDownload", 404, "Nedlastingen mislyktes: tjenesten svarte med HTTP-status 404." },
            "Nedlastingen mislyktes: tjenesten svarte med HTTP-status 404.", QString() },
        // The program's own errors carry only their domain and code, and show them.
        { { "LesoraErrorDomain", 102, QString() }, "Handlingen kunne ikke fullføres. (LesoraErrorDomain-feil 102.)",
            QString() },
    };
    // A fresh watcher per case keeps the alerts of earlier cases out of the count.
    for (const Case& c : cases) {
        // Failures are labelled with the error's message; the program's own error has none, so its
        // trace is empty.
        SCOPED_TRACE(c.error.message.toStdString());
        AlertWatcher alerts;
        platform::Alert::presentError(c.error);
        // ASSERT ends the whole test on a wrong count, before front() is read from a list that
        // could be empty.
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.texts().front(), c.shown);
        EXPECT_EQ(alerts.details().front(), c.detail);
        // The button list must match exactly: OK alone, or OK then "Vis detaljer…" only when a
        // detail is expected.
        QStringList buttons { "OK" };
        if (!c.detail.isEmpty())
            buttons.append(QStringLiteral("Vis detaljer…"));
        EXPECT_EQ(alerts.buttons().front(), buttons);
    }
}

} // namespace
