/*
 * Exercises platform::WebView as made through the web module. It covers which link clicks may
 * leave the program, how certificate errors are handled, which titles the view reports, and the
 * language it asks for and shows. Pages come from a RunningStandin or from FixtureHttpsServer
 * instances. waitFor and the runJavaScript helper turn the view's asynchronous callbacks into
 * blocking checks with a 20 s limit. DesktopRecorder is registered as the QDesktopServices handler
 * for several schemes, so any link that reaches the desktop directly, rather than through
 * DesktopOpener, shows up in its list.
 */
#include "platform/DesktopOpener.h"
#include "tests/platform/web/ModuleWebView.h"
#include "tests/support/FixtureHttpsServer.h"
#include "tests/support/InputSurface.h"
#include "tests/support/RunningStandin.h"
#include "tests/support/TempHome.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Records what the desktop itself would be asked to open, past the program's own opener.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;

public slots:
    // The slot's name matters, because setUrlHandler is given "open" as the method to invoke.
    void open(const QUrl& url) { opened.push_back(url); }
};

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

QVariant runJavaScript(platform::WebView& view, const QString& script)
{
    // The result is held in a shared_ptr so the callback stays valid even if it arrives after a
    // timed-out wait has returned. An unset optional then yields an invalid QVariant.
    auto result = std::make_shared<std::optional<QVariant>>();
    view.runJavaScript(script, [result](const QVariant& value) { *result = value; });
    waitFor([result] { return result->has_value(); });
    return result->value_or(QVariant());
}

TEST(WebView, OnlyMailLinksLeaveTheProgramAndOnlyThroughTheOpener)
{
    RunningStandin standin;
    std::vector<QUrl> handedOver;
    // The hook catches each URL that DesktopOpener is asked to open, so the test sees what would
    // be handed over without it reaching the desktop.
    platform::DesktopOpener::setHook([&handedOver](const QUrl& url) { handedOver.push_back(url); });
    DesktopRecorder desktop;
    for (const char* scheme : {"mailto", "ssh", "lesora-test", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");

    // Three links whose schemes must not leave the program, then one mailto link that must be
    // handed over.
    const char* links[] = {"ssh://example.org/x", "lesora-test:open", "file:///etc/passwd", "mailto:hjelp@lesora.example"};
    QString body = QStringLiteral("<title>Lenker</title><body style=\"margin:0\">");
    // Each link is a 40-pixel block from the top of a margin-less body, so row r is hit at y =
    // 40*r + 20. For example, the fourth (mailto) link is hit at y = 140.
    for (const char* link : links)
        body += QStringLiteral("<a href=\"%1\" style=\"display:block;height:40px\">%1</a>").arg(QLatin1String(link));
    standin->script(QStringLiteral("/links"), standin::Answer::html(body));

    const auto loaded = moduleWebView();
    ASSERT_NE(loaded, nullptr);
    platform::WebView& view = *loaded;
    view.resize(600, 400);
    view.show();
    QSignalSpy finished(&view, &platform::WebView::didFinishLoad);
    view.load(QUrl(standin->baseUrl() + QStringLiteral("/links")));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    // A finished load does not guarantee the anchors are queryable yet, so the test polls until
    // all four exist.
    ASSERT_TRUE(waitFor([&] { return runJavaScript(view, QStringLiteral("document.links.length")).toInt() == 4; }));
    // Clicks go to the widget that inputSurface returns for the view, not to the view itself.
    QWidget* surface = inputSurface(&view);
    ASSERT_NE(surface, nullptr);
    // Clicks, not scripts: only a user's gesture could reach the desktop at all.
    for (int row = 0; row < 4; ++row)
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 40 * row + 20));
    ASSERT_TRUE(waitFor([&] { return !handedOver.empty(); }));
    // A round trip through the page's script engine gives any remaining click handling time to
    // come through before the checks.
    runJavaScript(view, QStringLiteral("0"));

    EXPECT_EQ(handedOver, std::vector<QUrl>{QUrl(QStringLiteral("mailto:hjelp@lesora.example"))});
    EXPECT_TRUE(desktop.opened.empty());
    // The view must not have navigated away from the links page.
    EXPECT_EQ(view.url(), QUrl(standin->baseUrl() + QStringLiteral("/links")));
    for (const char* scheme : {"mailto", "ssh", "lesora-test", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // The handlers and the hook are removed, so later tests use the real opener and desktop
    // handlers.
    platform::DesktopOpener::setHook({});
}

// The browser trusts the fixtures' test authority as a user who added it to their own certificate
// database (HOME/.pki/nssdb) would have it trusted.
bool trustTestAuthority(const QString& home)
{
    // An NSS database under the temporary HOME is created with an empty password. The test
    // authority is then added with trust flags "C,,", which trust it to issue server certificates.
    const QString database = QStringLiteral("sql:") + home + QStringLiteral("/.pki/nssdb");
    return QDir().mkpath(home + QStringLiteral("/.pki/nssdb"))
        && QProcess::execute(QStringLiteral("certutil"), { "-N", "-d", database, "--empty-password" }) == 0
        && QProcess::execute(QStringLiteral("certutil"),
               { "-A", "-d", database, "-n", "Lesora test CA", "-t", "C,,", "-i", LESORA_FIXTURES_DIR "/testca.pem" })
        == 0;
}

TEST(WebView, ACertificateErrorIsRefusedThoughALaterHandlerWouldAcceptIt)
{
    TempHome home;
    ASSERT_TRUE(trustTestAuthority(home.path()));
    // A port of 0 from either server means it did not start listening.
    FixtureHttpsServer trusted(QStringLiteral("trusted-127.0.0.1"));
    FixtureHttpsServer selfSigned;
    ASSERT_NE(trusted.port(), 0);
    ASSERT_NE(selfSigned.port(), 0);

    const auto loaded = moduleWebView();
    ASSERT_NE(loaded, nullptr);
    platform::WebView& view = *loaded;
    std::vector<QUrl> certificateErrors;
    // Connected after the view's own handler, so it hears each error second: it accepts whatever the view
    // has left undecided, and a view without a refusal of its own would show the page.
    QWebEnginePage* page = view.findChild<QWebEngineView*>()->page();
    QObject::connect(page, &QWebEnginePage::certificateError, [&](const QWebEngineCertificateError& error) {
        certificateErrors.push_back(error.url());
        auto accepted = error;
        accepted.acceptCertificate();
    });
    QSignalSpy notReached(&view, &platform::WebView::didFailProvisionalLoad);
    QSignalSpy finished(&view, &platform::WebView::didFinishLoad);

    // The control: the same page through a certificate that the browser trusts.
    view.load(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(trusted.port())));
    // Waiting for either signal and then asserting which one fired gives a clear failure, rather
    // than a timeout, if the trusted page is refused.
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1 || notReached.count() == 1; }));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(certificateErrors.empty());
    EXPECT_GE(trusted.served(), 1);
    // The title shows that the page really came from the fixture server and is not an error page.
    EXPECT_EQ(page->title(), QStringLiteral("Inne"));

    const QUrl refused(QStringLiteral("https://127.0.0.1:%1/").arg(selfSigned.port()));
    view.load(refused);
    ASSERT_TRUE(waitFor([&] { return notReached.count() == 1 || finished.count() == 2; }));
    EXPECT_EQ(notReached.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    // The late handler was reached exactly once, for this URL, and accepted the certificate. Yet
    // the load failed and the server served nothing, so the view's own refusal decided the
    // outcome.
    EXPECT_EQ(certificateErrors, std::vector<QUrl> { refused });
    EXPECT_EQ(selfSigned.served(), 0);
}

TEST(WebView, ReportsTheTitlesOfPagesButNotTheirAddresses)
{
    RunningStandin standin;
    standin->script(QStringLiteral("/titled"), standin::Answer::html(QStringLiteral("<title>Tittel</title>x")));
    standin->script(QStringLiteral("/untitled"), standin::Answer::html(QStringLiteral("<p>x</p>")));
    const auto loaded = moduleWebView();
    ASSERT_NE(loaded, nullptr);
    platform::WebView& view = *loaded;
    QSignalSpy titles(&view, &platform::WebView::didReceiveTitle);
    QSignalSpy finished(&view, &platform::WebView::didFinishLoad);
    view.load(QUrl(standin->baseUrl() + QStringLiteral("/untitled")));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    view.load(QUrl(standin->baseUrl() + QStringLiteral("/titled")));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    // The untitled page emits no didReceiveTitle. Exactly one signal, carrying the second page's
    // title, therefore means the view never reported an address in place of a missing title.
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles.at(0).at(0).toString(), QStringLiteral("Tittel"));
}

TEST(WebView, AsksForNorwegianPagesAndShowsItsOwnPagesInNorwegian)
{
    RunningStandin standin;
    standin->script(QStringLiteral("/side"), standin::Answer::html(QStringLiteral("<title>Side</title>x")));
    const auto loaded = moduleWebView();
    ASSERT_NE(loaded, nullptr);
    platform::WebView& view = *loaded;
    QSignalSpy finished(&view, &platform::WebView::didFinishLoad);
    view.load(QUrl(standin->baseUrl() + QStringLiteral("/side")));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    const auto requests = standin->requestsTo(QStringLiteral("/side"));
    ASSERT_EQ(requests.size(), 1u);
    const QByteArray languages = requests[0].header("Accept-Language").value_or(QByteArray());
    // The exact Accept-Language header: Bokmål for Norway first, with quality values 0.9 and 0.8
    // for the fallbacks.
    EXPECT_EQ(languages, "nb-NO,nb;q=0.9,no;q=0.8");

    // The browser's own page for a server that cannot be reached.
    QTcpServer probe;
    // Listening and then closing gives a local port with nothing listening on it, so a connection
    // to it is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    QSignalSpy notReached(&view, &platform::WebView::didFailProvisionalLoad);
    view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    ASSERT_TRUE(waitFor([&] { return notReached.count() == 1; }));
    QString text;
    // The error page fills in asynchronously, so the script is retried until the error code
    // appears. The last text read is added to the failure message.
    ASSERT_TRUE(waitFor([&] {
        text = runJavaScript(view, QStringLiteral("document.documentElement.lang + '|' + document.body.innerText"))
                   .toString();
        return text.contains(QLatin1String("ERR_CONNECTION_REFUSED"));
    })) << text.toStdString();
    // The lang attribute and a Norwegian phrase show that the browser's own error page is
    // localised.
    EXPECT_TRUE(text.startsWith(QLatin1String("nb|"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ikke tilgjengelig"))) << text.toStdString();
}

} // namespace

#include "WebViewTest.moc"
