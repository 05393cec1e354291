// What a user meets when the service cannot be reached: every message in Norwegian, Qt's own text kept
// behind the alert's detail button.
#include "platform/Settings.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/WebView.h"
#include "tests/support/FixtureHttpsServer.h"
#include "tests/windows/SignInFixture.h"
#include "windows/LoginWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

namespace
{

// Adds ways to bring about each kind of connection failure before a sign-in is tried.
class ConnectionErrors : public SignInFixture
{
protected:
    // Reads the current settings, changes only the server's base URL and writes them back, so
    // later requests go to the new address.
    void setBaseUrl(const QString& base)
    {
        platform::Settings settings = platform::Settings::current();
        settings.serverBaseUrl = base;
        platform::Settings::replace(settings);
    }

    void stopService()
    {
        // A kept connection to the stopped service would fail differently from a new one.
        platform::HttpSession::shared().networkAccessManager()->clearConnectionCache();
        service->stop();
    }

    // Binds a listener to a free local port, notes its number and closes it when the listener goes
    // out of scope, so connections to that port are refused. If listening fails, serverPort()
    // gives 0.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }

    void pressLogin()
    {
        loginWindow()->emailField()->setText(QStringLiteral("demo@lesora.example"));
        loginWindow()->passwordField()->setText(QStringLiteral("demo"));
        QTest::mouseClick(loginWindow()->window()->findChild<QPushButton*>("loginButton"), Qt::LeftButton);
    }
};

TEST_F(ConnectionErrors, EachFailureOfTheSignInShowsItsNorwegianSentenceWithQtsTextAsDetail)
{
    // The leading newline puts the advice on its own line under the failure sentence.
    const QString checkConnection = QStringLiteral("\nKontroller at du har tilgang til internett, og prøv igjen.");
    // A local HTTPS server whose certificate the client does not accept; a port of 0 would mean it
    // did not start.
    FixtureHttpsServer selfSigned;
    ASSERT_NE(selfSigned.port(), 0);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString shown;
        QNetworkReply::NetworkError code;
    };
    // The stopped-service case comes last: restoring the settings cannot undo it, while the
    // earlier cases only change the base URL.
    const std::vector<Case> cases {
        { "a closed port", [&] { setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())); },
            "Kunne ikke koble til serveren." + checkConnection, QNetworkReply::ConnectionRefusedError },
        { "an unresolvable host", [&] { setBaseUrl(QStringLiteral("http://lesora-test.invalid")); },
            "Fant ikke serveren." + checkConnection, QNetworkReply::HostNotFoundError },
        { "a self-signed certificate",
            [&] { setBaseUrl(QStringLiteral("https://127.0.0.1:%1").arg(selfSigned.port())); },
            QStringLiteral("Kunne ikke opprette en sikker forbindelse til serveren."),
            QNetworkReply::SslHandshakeFailedError },
        { "the service stopped", [&] { stopService(); }, "Kunne ikke koble til serveren." + checkConnection,
            QNetworkReply::ConnectionRefusedError },
    };
    // Every case starts from these settings, so one case's base URL does not carry over into the
    // next.
    const platform::Settings original = platform::Settings::current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Settings::replace(original);
        c.arrange();
        // Counting first lets the wait below expect exactly one new alert.
        const int before = alerts->count();
        QString screenshot;
        // The screenshot is taken while the alert is up, and only once the service is stopped.
        alerts->whileShown([&] {
            if (!service->isRunning())
                screenshot = saveScreenshot(
                    QApplication::activeModalWidget(), QStringLiteral("screenshot-sign-in-service-down-alert"));
        });
        pressLogin();
        ASSERT_TRUE(waitFor([&] { return alerts->count() == before + 1; }));
        EXPECT_EQ(alerts->texts().back(), c.shown);
        // The detail opens with the reply's error code as a number, e.g. ConnectionRefusedError is
        // 1, giving "QNetworkReply-feil 1: ", and Qt's own text follows, which the next check
        // requires to be non-empty.
        const QString detailStart = QStringLiteral("QNetworkReply-feil %1: ").arg(int(c.code));
        EXPECT_TRUE(alerts->details().back().startsWith(detailStart)) << alerts->details().back().toStdString();
        EXPECT_GT(alerts->details().back().size(), detailStart.size());
        EXPECT_EQ(alerts->buttons().back(), QStringList({ "OK", QStringLiteral("Vis detaljer…") }));
        // After any failure the window must not be left signing in, and no user may be signed in.
        EXPECT_FALSE(loginWindow()->isLoggingIn());
        EXPECT_EQ(signedInUser(), nullptr);
        if (!service->isRunning()) {
            EXPECT_FALSE(QImage(screenshot).isNull());
        }
    }
    // The handshake fails before any request, so the self-signed server serves nothing across all
    // four cases.
    EXPECT_EQ(selfSigned.served(), 0);
}

TEST_F(ConnectionErrors, TheFeidePageWithTheServiceDownIsNorwegian)
{
    // Stopped before the page opens, so the page's own request is refused.
    stopService();
    QString text;
    whilePageWindowShown([&text](PageRequestWebViewWindowController* page) {
        EXPECT_TRUE(waitForStatus(
            page, QStringLiteral("Kunne ikke koble til. Vennligst kontroller at du har tilgang til internett.")));
        // The browser's own page says the same in the program's language.
        EXPECT_TRUE(waitFor([&text, page] {
            // Polls the page's language and visible text, joined by "|" so one value carries both,
            // until the browser's error page has loaded.
            text = runJavaScript(page, QStringLiteral("document.documentElement.lang + '|' + document.body.innerText"))
                       .toString();
            return text.contains(QLatin1String("ERR_CONNECTION_REFUSED"));
        })) << text.toStdString();
        const QString path = saveScreenshot(page->window(), QStringLiteral("screenshot-feide-page-service-down"));
        EXPECT_FALSE(QImage(path).isNull());
        page->window()->close();
    });
    QTest::mouseClick(loginWindow()->window()->findChild<QPushButton*>("feideButton"), Qt::LeftButton);
    // Checked after the click returns, by which time the callback has filled text.
    EXPECT_TRUE(text.startsWith(QLatin1String("nb|"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ikke tilgjengelig"))) << text.toStdString();
    // The failure is shown inside the page only, never as an alert.
    EXPECT_EQ(alerts->count(), 0);
}

} // namespace
