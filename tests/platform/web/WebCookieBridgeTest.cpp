/*
 * Checks that the web view and the program's shared cookie store, taken from
 * HttpSession::shared(), are kept in step. Cookies the program holds go out with page requests,
 * and cookies a page sets or deletes show up in the store. The program's own network requests then
 * carry them too. Each test loads pages from a RunningStandin service that records the cookies of
 * every request and can be scripted to answer with a Set-Cookie header. TearDown empties the
 * shared store after each test, so one test's cookies do not reach the next.
 */
#include "platform/net/CookieStore.h"
#include "platform/net/HttpSession.h"
#include "tests/platform/web/ModuleWebView.h"
#include "tests/support/RunningStandin.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The browser's cookies and the program's one cookie store, kept in step in both directions.
class WebCookieBridgeTest : public ::testing::Test {
protected:
    void TearDown() override { store()->deleteAllCookies(); }

    static platform::CookieStore* store() { return platform::HttpSession::shared().cookieStore(); }
    // The 20000 ms limit is generous because page loads and the browser's cookie reports arrive
    // asynchronously.
    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

    // Loads a page of the stand-in and returns the cookies its request carried.
    std::vector<std::pair<QByteArray, QByteArray>> load(platform::WebView& view, const QString& path)
    {
        QSignalSpy finished(&view, &platform::WebView::didFinishLoad);
        // Requests are cleared first, so requestsTo sees only the one this load made. An empty
        // result yields no cookies rather than a crash.
        service().clearRequests();
        view.load(QUrl(service().baseUrl() + path));
        // The spy is made before load so that a quick finish is not missed. A fresh spy expects
        // exactly one finish.
        EXPECT_TRUE(waitFor([&] { return finished.count() == 1; }));
        const auto requests = service().requestsTo(path);
        return requests.empty() ? std::vector<std::pair<QByteArray, QByteArray>>() : requests.front().cookies;
    }

    // The cookies that a request of the program itself carries to the stand-in.
    std::vector<std::pair<QByteArray, QByteArray>> programRequestCookies()
    {
        service().clearRequests();
        // Goes through the session's own QNetworkAccessManager, so the request uses the same
        // cookie store the browser is bridged to.
        QNetworkReply* reply = platform::HttpSession::shared().networkAccessManager()->get(
            QNetworkRequest(QUrl(service().baseUrl() + QStringLiteral("/probe"))));
        EXPECT_TRUE(waitFor([reply] { return reply->isFinished(); }));
        reply->deleteLater();
        const auto requests = service().requestsTo(QStringLiteral("/probe"));
        return requests.empty() ? std::vector<std::pair<QByteArray, QByteArray>>() : requests.front().cookies;
    }

    static QList<QNetworkCookie> storeCookiesNamed(const QByteArray& name)
    {
        QList<QNetworkCookie> found;
        for (const auto& cookie : store()->cookies())
            if (cookie.name() == name)
                found.append(cookie);
        return found;
    }

    standin::StandinService& service() { return m_standin.service(); }

    void scriptPageSettingCookie(const QString& path, const QByteArray& setCookie)
    {
        // Answers the path with a tiny HTML page carrying the given raw Set-Cookie header.
        standin::Answer answer = standin::Answer::html(QStringLiteral("<title>c</title>"));
        answer.setCookie = setCookie;
        service().script(path, answer);
    }

private:
    RunningStandin m_standin;
};

using Cookies = std::vector<std::pair<QByteArray, QByteArray>>;

TEST_F(WebCookieBridgeTest, TheProgramsCookiesTravelWithThePagesRequests)
{
    QNetworkCookie before("Before", "1");
    before.setDomain(QStringLiteral("127.0.0.1"));
    before.setPath(QStringLiteral("/"));
    store()->insertCookie(before);
    const auto loaded = moduleWebView();
    ASSERT_NE(loaded, nullptr);
    platform::WebView& view = *loaded;
    service().script(QStringLiteral("/page"), standin::Answer::html(QStringLiteral("<title>p</title>")));
    EXPECT_EQ(load(view, QStringLiteral("/page")), (Cookies{{"Before", "1"}}));

    QNetworkCookie after("After", "2");
    after.setDomain(QStringLiteral("127.0.0.1"));
    after.setPath(QStringLiteral("/"));
    // A cookie inserted after the view was created must reach the browser as well, and it appears
    // after the first one in the request.
    store()->insertCookie(after);
    EXPECT_EQ(load(view, QStringLiteral("/page")), (Cookies{{"Before", "1"}, {"After", "2"}}));

    // Emptying the store must also remove both cookies from the browser's next request.
    store()->deleteAllCookies();
    EXPECT_EQ(load(view, QStringLiteral("/page")), Cookies{});
}

TEST_F(WebCookieBridgeTest, ACookieThePageReceivesReachesTheProgramOnceAndIsReplacedInPlace)
{
    const auto loaded = moduleWebView();
    ASSERT_NE(loaded, nullptr);
    platform::WebView& view = *loaded;
    // Counting cookieInserted across the loads checks that each browser change is reported once:
    // one insert for Web=1 and one for its replacement, for a total of 2.
    QSignalSpy inserted(store(), &platform::CookieStore::cookieInserted);
    scriptPageSettingCookie(QStringLiteral("/first"), "Web=1; Path=/; HttpOnly");
    load(view, QStringLiteral("/first"));
    ASSERT_TRUE(waitFor([] { return storeCookiesNamed("Web").size() == 1; }));
    EXPECT_EQ(programRequestCookies(), (Cookies{{"Web", "1"}}));

    scriptPageSettingCookie(QStringLiteral("/second"), "Web=2; Path=/; HttpOnly");
    // The second page's own request still carries the old value, because its Set-Cookie takes
    // effect only with the response.
    EXPECT_EQ(load(view, QStringLiteral("/second")), (Cookies{{"Web", "1"}}));
    ASSERT_TRUE(waitFor([] { return storeCookiesNamed("Web").value(0).value() == "2"; }));
    // Another page load lets every report of the browser arrive: none came back as a new change.
    service().script(QStringLiteral("/plain"), standin::Answer::html(QStringLiteral("<title>p</title>")));
    EXPECT_EQ(load(view, QStringLiteral("/plain")), (Cookies{{"Web", "2"}}));
    const auto web = storeCookiesNamed("Web");
    // The replacement leaves a single Web cookie, with the host as its domain and the HttpOnly
    // flag taken from the header.
    ASSERT_EQ(web.size(), 1);
    EXPECT_EQ(web[0].domain(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(web[0].isHttpOnly());
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(programRequestCookies(), (Cookies{{"Web", "2"}}));
}

TEST_F(WebCookieBridgeTest, ACookieThePageDeletesLeavesTheProgram)
{
    const auto loaded = moduleWebView();
    ASSERT_NE(loaded, nullptr);
    platform::WebView& view = *loaded;
    scriptPageSettingCookie(QStringLiteral("/set"), "Gone=1; Path=/");
    load(view, QStringLiteral("/set"));
    ASSERT_TRUE(waitFor([] { return storeCookiesNamed("Gone").size() == 1; }));
    // An expiry date in the past deletes the cookie in the browser. The store must then lose it,
    // and the program's next request carries no cookies.
    scriptPageSettingCookie(QStringLiteral("/unset"), "Gone=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
    load(view, QStringLiteral("/unset"));
    ASSERT_TRUE(waitFor([] { return storeCookiesNamed("Gone").isEmpty(); }));
    EXPECT_EQ(programRequestCookies(), Cookies{});
}

} // namespace
