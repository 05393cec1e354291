/*
 * Drives the page window that the sign-in window opens for its Feide, register and reset-password
 * buttons, and the help page, all against the test service, and checks what the window loads,
 * shows and sends. Each test passes a script to whilePageWindowShown or openHelpPage, and that
 * script runs while the window is shown; the test then presses a sign-in window button. The
 * assertions after the click expect the window to be gone and its outcome settled. On the Feide
 * page, a session cookie of the service's domain is expected to turn into exactly one
 * existing-session request, and a good answer signs the user in; the other pages must never look
 * at cookies. Settings and the shared cookie store are changed through static calls, so looping
 * tests reset them between rounds.
 */
#include "app/StateManager.h"
#include "model/User.h"
#include "platform/Settings.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/WebView.h"
#include "server/HelpPageRequest.h"
#include "server/LoginWithExistingSessionXMLRequest.h"
#include "tests/support/InputSurface.h"
#include "tests/windows/SignInFixture.h"
#include "tools/standin/XmlElement.h"
#include "windows/LoginWindowController.h"
#include "windows/MainWindowWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

// Builds on the sign-in fixture with helpers to press sign-in window buttons, open the help page
// modally, let queued page work finish, read the page text and build existing-session answers.
class WebPageWindow : public SignInFixture {
protected:
    // Finds the button by its object name among the sign-in window's children and sends it a left
    // click.
    void click(const char* button)
    {
        QTest::mouseClick(loginWindow()->window()->findChild<QPushButton*>(button), Qt::LeftButton);
    }

    // Opens the help page as the library window's About entry does, and runs `script` in its loop.
    void openHelpPage(const std::function<void(PageRequestWebViewWindowController*)>& script)
    {
        // The controller is built with a help-page request and handed to release once its modal
        // run has returned, not deleted directly.
        auto* page = new PageRequestWebViewWindowController(std::make_shared<HelpPageRequest>());
        // A zero-delay timer fires only once the event loop runs again, which here is inside the
        // modal run below, so the script sees the window shown. Parenting the timer to the page
        // drops it if the page goes first. Closing the window after the script lets the modal run
        // finish.
        QTimer::singleShot(0, page, [page, script] {
            script(page);
            page->window()->close();
        });
        page->showModalWindow();
        // The release comes after the modal run, so the script never works on a released
        // controller.
        platform::WindowController::release(page);
    }

    // Lets queued work run: the answer of a script comes after everything queued before it.
    static void settle(PageRequestWebViewWindowController* page) { runJavaScript(page, QStringLiteral("0")); }

    // Starts a session for the user on the test service and returns its identifier, which the
    // tests use as a cookie value.
    QString sessionFor(int userId) { return service->accounts().startSession(userId); }

    // Builds a successful existing-session XML answer with a fixed user id and access key; the
    // email and username vary per call.
    static QByteArray existingSessionAnswer(const QString& userType, const QString& username, const QString& email)
    {
        standin::XmlElement user(QStringLiteral("user"));
        user.attribute(QStringLiteral("id"), QStringLiteral("1001"))
            .child(QStringLiteral("fullname"), QStringLiteral("Kari Nordmann"))
            .child(QStringLiteral("email"), email)
            .child(QStringLiteral("username"), username);
        // isNull, not isEmpty: only a default-constructed QString leaves out the usertype element,
        // which the last case of the user-type test relies on.
        if (!userType.isNull())
            user.child(QStringLiteral("usertype"), userType);
        // The user element is moved into the response, so it must be complete before this point.
        return standin::XmlElement(QStringLiteral("response"))
            .attribute(QStringLiteral("success"), QStringLiteral("1"))
            .child(QStringLiteral("apiaccesskey"), QStringLiteral("k-1"))
            .child(std::move(user))
            .document();
    }

    // Returns the rendered text of the page body, trimmed, so tests can compare whole texts or
    // fixed-length prefixes.
    static QString bodyText(PageRequestWebViewWindowController* page)
    {
        return runJavaScript(page, QStringLiteral("document.body.innerText")).toString().trimmed();
    }
};

TEST_F(WebPageWindow, FeideSignInOnTheServicePageSignsTheUserInAndCloses)
{
    // QPointer turns null when the controller is destroyed; the last wait relies on this to see
    // both windows go.
    QPointer<LoginWindowController> login = loginWindow();
    QPointer<PageRequestWebViewWindowController> shown;
    // The test adds no cookie itself, so the session cookie in the later request can only come
    // from submitting the demo credentials in the page's form.
    whilePageWindowShown([this, &shown](PageRequestWebViewWindowController* page) {
        shown = page;
        ASSERT_TRUE(waitForStatus(page, QStringLiteral("Logg inn med Feide")));
        EXPECT_FALSE(page->activityIndicator()->isAnimating());
        saveScreenshot(page->window(), QStringLiteral("screenshot-feide-page-window"));
        submitFeideForm(page, QStringLiteral("demo"), QStringLiteral("demo"));
    });
    // By the time the click returns, the sign-in is expected to have finished and the page window
    // to have closed.
    click("feideButton");

    // Exactly one existing-session request must go out, and its LOSessionID cookie must map back
    // to the demo account on the service.
    const auto sent = service->requestsTo(existingSessionPath());
    ASSERT_EQ(sent.size(), 1u);
    const auto cookie = sent[0].cookie("LOSessionID");
    ASSERT_TRUE(cookie.has_value());
    EXPECT_EQ(service->accounts().sessionAccount(QString::fromLatin1(*cookie))->userId, demoUserId);
    User* user = signedInUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->dbid(), demoUserId);
    // A Feide sign-in shows the username with a Feide suffix where an email address would go.
    EXPECT_EQ(user->email(), QStringLiteral("demo (Feide)"));
    EXPECT_TRUE(service->accounts().keyIsValid(demoUserId, user->apiAccessKey()));
    // Success swaps windows: the delegate drops the sign-in controller, the main window shows, and
    // no alert appears.
    EXPECT_EQ(delegate->loginWindowController(), nullptr);
    ASSERT_NE(delegate->mainWindowWindowController(), nullptr);
    EXPECT_TRUE(delegate->mainWindowWindowController()->window()->isVisible());
    EXPECT_EQ(alerts->count(), 0);
    // Both controllers were released inside the page window's loop; they go once it has ended.
    EXPECT_TRUE(waitFor([&] { return login.isNull() && shown.isNull(); }));
}

// Each case stores one cookie that must not count: a deleted value, a name that differs only in
// case, another name, a foreign domain, or a domain missing the leading dot that the service
// setting has. None of them may start a sign-in.
TEST_F(WebPageWindow, OnlyTheSessionCookieOfTheServiceDomainStartsASignIn)
{
    struct Case {
        const char* what;
        QByteArray name;
        QByteArray value;
        QString domain;
        QString serviceDomain;
    };
    const QString local = QStringLiteral("127.0.0.1");
    const std::vector<Case> cases{
        {"deleted", "LOSessionID", "deleted", local, local},
        {"other name", "LOSessionId", "abc", local, local},
        {"another cookie", "Other", "abc", local, local},
        {"other domain", "LOSessionID", "abc", QStringLiteral("example.org"), local},
        {"domain without its dot", "LOSessionID", "abc", QStringLiteral("lesora.example"),
         QStringLiteral(".lesora.example")},
    };
    for (const auto& c : cases) {
        // The service's cookie domain comes from settings, so each case writes its own before it
        // adds the cookie.
        platform::Settings settings = platform::Settings::current();
        settings.sessionCookieDomain = c.serviceDomain;
        platform::Settings::replace(settings);
        addCookie(c.name, c.value, c.domain);
        whilePageWindowShown([](PageRequestWebViewWindowController* page) {
            ASSERT_TRUE(waitForStatus(page, QStringLiteral("Logg inn med Feide")));
            // Settling first lets any cookie lookup already queued finish, so a request it started
            // would still be seen by the check below.
            settle(page);
            EXPECT_EQ(page->loginWithExistingSessionRequest(), nullptr);
            // The first 18 characters are exactly the heading, so the page still shows its sign-in
            // form and no sign-in progress text.
            EXPECT_EQ(bodyText(page).left(18), QStringLiteral("Logg inn med Feide"));
            // The close button ends the window without a sign-in, and the click below then
            // returns.
            page->actionCloseButton();
        });
        click("feideButton");
        EXPECT_EQ(requestCount(existingSessionPath()), 0) << c.what;
        // Once the window has closed, the sign-in window keeps no reference to it.
        EXPECT_EQ(loginWindow()->pageRequestWebViewWindowController(), nullptr);
        // Clearing the store stops this case's cookie from reaching the next case.
        platform::HttpSession::shared().cookieStore()->deleteAllCookies();
    }
}

// Two cookies with the same name, value and domain but different paths must give one request, not
// one per cookie.
TEST_F(WebPageWindow, TwoMatchingCookiesStartOneSignIn)
{
    const QString session = sessionFor(demoUserId);
    addCookie("LOSessionID", session.toLatin1(), QStringLiteral("127.0.0.1"), QStringLiteral("/"));
    addCookie("LOSessionID", session.toLatin1(), QStringLiteral("127.0.0.1"), QStringLiteral("/macapp"));
    // The script is empty: with the cookie already stored, the sign-in must start with no form
    // submitted.
    whilePageWindowShown([](PageRequestWebViewWindowController*) {});
    click("feideButton");
    EXPECT_EQ(requestCount(existingSessionPath()), 1);
    ASSERT_NE(signedInUser(), nullptr);
    EXPECT_EQ(signedInUser()->dbid(), demoUserId);
}

// The usertype is matched regardless of case. Any spelling of feide makes the email text the
// username plus a Feide suffix, while another type or none keeps the email from the answer.
TEST_F(WebPageWindow, TheUserTypeDecidesTheEmailText)
{
    struct Case {
        QString userType;
        QString expected;
    };
    const std::vector<Case> cases{
        {QStringLiteral("FEIDE"), QStringLiteral("kari.n (Feide)")},
        {QStringLiteral("feide"), QStringLiteral("kari.n (Feide)")},
        {QStringLiteral("FeIdE"), QStringLiteral("kari.n (Feide)")},
        {QStringLiteral("lesora"), QStringLiteral("kari@skole.no")},
        {QString(), QStringLiteral("kari@skole.no")},
    };
    for (const auto& c : cases) {
        // The answer is fixed per round, so the cookie value below only has to exist and match the
        // domain.
        service->script(existingSessionPath(),
                        standin::Answer::xml(existingSessionAnswer(c.userType, QStringLiteral("kari.n"),
                                                                   QStringLiteral("kari@skole.no"))));
        addCookie("LOSessionID", "s", QStringLiteral("127.0.0.1"));
        whilePageWindowShown([](PageRequestWebViewWindowController*) {});
        click("feideButton");
        ASSERT_NE(signedInUser(), nullptr) << c.userType.toStdString();
        EXPECT_EQ(signedInUser()->email(), c.expected) << c.userType.toStdString();
        EXPECT_EQ(signedInUser()->fullName(), QStringLiteral("Kari Nordmann"));
        // Logging out brings the sign-in window back, which the next round's click needs.
        delegate->performLogout();
        ASSERT_NE(loginWindow(), nullptr);
    }
}

// A refusal with success 0 and a document that cannot be read must both end in the same alert. The
// alert must appear while the page window is still visible, the window must close after it, and no
// user may be signed in.
TEST_F(WebPageWindow, ARefusedOrUnreadableAnswerShowsTheHeadingAloneBeforeTheWindowCloses)
{
    const std::vector<QByteArray> answers{
        standin::XmlElement(QStringLiteral("response"))
            .attribute(QStringLiteral("success"), QStringLiteral("0"))
            .child(QStringLiteral("errormessage"), QStringLiteral("Fant ingen gyldig innlogging."))
            .document(),
        QByteArray("<response success=\"1\">"),
    };
    for (const auto& answer : answers) {
        service->script(existingSessionPath(), standin::Answer::xml(answer));
        addCookie("LOSessionID", "s", QStringLiteral("127.0.0.1"));
        QPointer<QWidget> pageWindow;
        bool openWhileAlertShown = false;
        // The alert hook records whether the page window was visible when the alert appeared; the
        // QPointer guards against a window already deleted.
        alerts->whileShown([&] { openWhileAlertShown = pageWindow && pageWindow->isVisible(); });
        whilePageWindowShown([&pageWindow](PageRequestWebViewWindowController* page) { pageWindow = page->window(); });
        // Counting from the current total keeps the check independent of alerts from earlier
        // rounds.
        const int before = alerts->count();
        click("feideButton");
        ASSERT_EQ(alerts->count(), before + 1);
        EXPECT_EQ(alerts->texts().back(), QStringLiteral("Innloggingen var ikke vellykket."));
        EXPECT_TRUE(openWhileAlertShown);
        // The window counts as closed whether it is hidden or already deleted.
        EXPECT_TRUE(!pageWindow || !pageWindow->isVisible());
        EXPECT_EQ(signedInUser(), nullptr);
        ASSERT_NE(loginWindow(), nullptr);
        EXPECT_EQ(loginWindow()->pageRequestWebViewWindowController(), nullptr);
        platform::HttpSession::shared().cookieStore()->deleteAllCookies();
    }
}

// A server error status, unlike a refused answer, closes the window without an alert, and nobody
// is signed in.
TEST_F(WebPageWindow, AFailedSignInRequestClosesTheWindowWithoutAMessage)
{
    service->scriptStatus(existingSessionPath(), 500);
    addCookie("LOSessionID", "s", QStringLiteral("127.0.0.1"));
    whilePageWindowShown([](PageRequestWebViewWindowController*) {});
    click("feideButton");
    EXPECT_EQ(requestCount(existingSessionPath()), 1);
    EXPECT_EQ(alerts->count(), 0);
    EXPECT_EQ(signedInUser(), nullptr);
    EXPECT_EQ(loginWindow()->pageRequestWebViewWindowController(), nullptr);
}

TEST_F(WebPageWindow, ClosingWhileSigningInCancelsTheRequest)
{
    // Holding the answer keeps the sign-in in flight, so the close button can be pressed in the
    // middle of it.
    service->hold(existingSessionPath());
    std::shared_ptr<LoginWithExistingSessionXMLRequest> request;
    whilePageWindowShown([this, &request](PageRequestWebViewWindowController* page) {
        ASSERT_TRUE(waitForStatus(page, QStringLiteral("Logg inn med Feide")));
        submitFeideForm(page, QStringLiteral("demo"), QStringLiteral("demo"));
        // Waiting until the service holds the request proves it was really sent before the window
        // is closed.
        ASSERT_TRUE(waitFor([this] { return service->heldCount(existingSessionPath()) == 1; }));
        request = page->loginWithExistingSessionRequest();
        // The request reports itself as running in the modal window, and the page body shows the
        // progress text while it runs.
        EXPECT_TRUE(request->inModalWindow());
        EXPECT_TRUE(waitFor([page] { return bodyText(page) == QLatin1String("Logger inn..."); }));
        QTest::mouseClick(page->window()->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    });
    click("feideButton");
    ASSERT_NE(request, nullptr);
    // Closing must cancel the request before the service has answered.
    EXPECT_EQ(request->status(), ServerRequest::Cancelled);
    // Releasing the held answer after the cancel checks that a late reply changes nothing: no
    // alert, no user and no page window.
    service->release(existingSessionPath());
    EXPECT_TRUE(waitFor([this] { return service->heldCount(existingSessionPath()) == 0; }));
    // The short pause gives any late handling of the reply time to show.
    QTest::qWait(200);
    EXPECT_EQ(alerts->count(), 0);
    EXPECT_EQ(signedInUser(), nullptr);
    EXPECT_EQ(loginWindow()->pageRequestWebViewWindowController(), nullptr);
}

// With a valid session cookie present, the register page, the reset-password page and the help
// page must never start an existing-session sign-in. While the first two are open, the sign-in
// window must also ignore a password sign-in.
TEST_F(WebPageWindow, TheOtherPagesNeverLookAtCookies)
{
    addCookie("LOSessionID", sessionFor(demoUserId).toLatin1(), QStringLiteral("127.0.0.1"));
    for (const auto& [button, title] : {std::pair{"registerButton", "Registrer deg"},
                                       std::pair{"resetPasswordButton", "Glemt passord"}}) {
        whilePageWindowShown([this, title = QString::fromUtf8(title)](PageRequestWebViewWindowController* page) {
            // The flag is checked before the page loads, so it cannot depend on what the page
            // does.
            EXPECT_FALSE(page->shouldLookForSessionCookie());
            ASSERT_TRUE(waitForStatus(page, title));
            settle(page);
            EXPECT_EQ(page->loginWithExistingSessionRequest(), nullptr);
            // The sign-in window takes no sign-in while its page window is open.
            loginWindow()->emailField()->setText(QStringLiteral("demo@lesora.example"));
            loginWindow()->passwordField()->setText(QStringLiteral("demo"));
            loginWindow()->actionLogin();
            EXPECT_EQ(loginWindow()->loginRequest(), nullptr);
            page->actionCloseButton();
        });
        click(button);
    }
    openHelpPage([](PageRequestWebViewWindowController* page) {
        ASSERT_TRUE(waitForStatus(page, QStringLiteral("Hjelp")));
        settle(page);
        EXPECT_EQ(page->loginWithExistingSessionRequest(), nullptr);
    });
    // None of the three pages used either sign-in route.
    EXPECT_EQ(requestCount(existingSessionPath()), 0);
    EXPECT_EQ(requestCount(loginPath()), 0);
    EXPECT_EQ(signedInUser(), nullptr);
}

// Script-opened windows and blank-target links must leave the page where it is, and no second web
// view may appear. Only the http and https addresses reach openedLinks, which records what was
// handed to the desktop.
TEST_F(WebPageWindow, LinksThatAskForANewWindowGoToTheDesktopOnly)
{
    whilePageWindowShown([this](PageRequestWebViewWindowController* page) {
        ASSERT_TRUE(waitForStatus(page, QStringLiteral("Registrer deg")));
        const QUrl pageUrl = page->pageRequestWebView()->url();
        runJavaScript(page, QStringLiteral("window.open('ftp://example.org/file'); window.open('file:///etc/passwd');"
                                           "document.querySelector('a[target=_blank]').click();"
                                           "window.open('https://example.org/more'); true"));
        // The ftp and file URLs are dropped. What remains, in call order, is the blank-target
        // link, which points at the service root, and the https URL.
        ASSERT_TRUE(waitFor([this] { return openedLinks.size() == 2; }));
        // Settling before the size check catches any third opening that was still queued.
        settle(page);
        ASSERT_EQ(openedLinks.size(), 2u) << ::testing::PrintToString(openedLinks);
        EXPECT_EQ(openedLinks[0], QUrl(service->baseUrl() + QStringLiteral("/")));
        EXPECT_EQ(openedLinks[1], QUrl(QStringLiteral("https://example.org/more")));
        EXPECT_EQ(page->pageRequestWebView()->url(), pageUrl);
        EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Registrer deg"));
        int shownBrowsers = 0;
        // Counting visible web views across the whole application shows that no popup browser was
        // created.
        for (QWidget* widget : QApplication::allWidgets())
            shownBrowsers += qobject_cast<platform::WebView*>(widget) && widget->isVisible() ? 1 : 0;
        EXPECT_EQ(shownBrowsers, 1);
        page->actionCloseButton();
    });
    click("registerButton");
    // Still two after the window has closed, so closing sends nothing more out.
    EXPECT_EQ(openedLinks.size(), 2u) << ::testing::PrintToString(openedLinks);
}

TEST_F(WebPageWindow, StatusLineFollowsTheMainFrame)
{
    const QString helpPath = QStringLiteral("/macapp/page/help");
    // Holding the help page keeps the main frame loading, so the loading text and the running
    // spinner can be seen.
    service->hold(helpPath);
    openHelpPage([this, helpPath](PageRequestWebViewWindowController* page) {
        ASSERT_TRUE(waitFor([this, helpPath] { return service->heldCount(helpPath) == 1; }));
        EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Laster..."));
        EXPECT_TRUE(page->activityIndicator()->isAnimating());
        service->release(helpPath);
        ASSERT_TRUE(waitForStatus(page, QStringLiteral("Hjelp")));
        EXPECT_FALSE(page->activityIndicator()->isAnimating());
        // documentTitle is the text the status label shows.
        EXPECT_EQ(page->documentTitle(), QStringLiteral("Hjelp"));

        // A page without a title keeps the title of the page before it.
        service->script(QStringLiteral("/untitled"), standin::Answer::html(QStringLiteral("<p>Uten tittel</p>")));
        runJavaScript(page, QStringLiteral("location.href = '/untitled'; true"));
        // It waits for both the new URL and the spinner stopping, so the label is read only after
        // the untitled load has finished.
        ASSERT_TRUE(waitFor([page] { return page->pageRequestWebView()->url().path() == QLatin1String("/untitled"); }));
        ASSERT_TRUE(waitFor([page] { return !page->activityIndicator()->isAnimating(); }));
        EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Hjelp"));

        // A title is text, never markup.
        service->script(QStringLiteral("/markup"),
                        standin::Answer::html(QStringLiteral("<title>&lt;b&gt;Fet&lt;/b&gt;</title><p>x</p>")));
        runJavaScript(page, QStringLiteral("location.href = '/markup'; true"));
        // The entities decode to angle brackets in the title, and the label must show them as they
        // are, which plain text format ensures.
        ASSERT_TRUE(waitForStatus(page, QStringLiteral("<b>Fet</b>")));
        EXPECT_EQ(page->statusLabel()->textFormat(), Qt::PlainText);
    });
}

// A page holds an iframe. Navigating the frame must not start the spinner or change the status
// line or documentTitle, neither while the frame's load is held nor after it ends.
TEST_F(WebPageWindow, LoadsInsideFramesLeaveTheStatusLineAlone)
{
    service->script(QStringLiteral("/macapp/page/help"),
                    standin::Answer::html(QStringLiteral("<title>Med ramme</title><iframe src=\"/frame-1\"></iframe>")));
    service->script(QStringLiteral("/frame-1"), standin::Answer::html(QStringLiteral("<title>Ramme</title>en")));
    service->script(QStringLiteral("/frame-2"), standin::Answer::html(QStringLiteral("<title>Ramme 2</title>to")));
    service->hold(QStringLiteral("/frame-2"));
    openHelpPage([this](PageRequestWebViewWindowController* page) {
        ASSERT_TRUE(waitForStatus(page, QStringLiteral("Med ramme")));
        runJavaScript(page, QStringLiteral("document.querySelector('iframe').src = '/frame-2'; true"));
        // The frame's request is held so the first checks run in the middle of its load.
        ASSERT_TRUE(waitFor([this] { return service->heldCount(QStringLiteral("/frame-2")) == 1; }));
        settle(page);
        EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Med ramme"));
        EXPECT_FALSE(page->activityIndicator()->isAnimating());
        service->release(QStringLiteral("/frame-2"));
        // The frame's own new title shows that its load has finished before the last checks run.
        ASSERT_TRUE(waitFor([page] {
            return runJavaScript(page, QStringLiteral("frames[0].document.title")).toString() == QLatin1String("Ramme 2");
        }));
        settle(page);
        EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("Med ramme"));
        EXPECT_EQ(page->documentTitle(), QStringLiteral("Med ramme"));
    });
}

// Three cases fail in different ways: no connection, a 500 status, and a 403 that carries its own
// HTML page. The first two show fixed texts, and the third shows its page title like any other
// page. In each case the spinner stops and the window stays open.
TEST_F(WebPageWindow, FailuresShowTheirTextAndLeaveTheWindowOpen)
{
    // A port that was free a moment ago refuses connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Port 0 lets the system pick a free port; once it is closed, connections to it are expected
    // to be refused.
    const quint16 closedPort = probe.serverPort();
    probe.close();

    struct Case {
        std::function<void()> arrange;
        QString shown;
    };
    const std::vector<Case> cases{
        {[closedPort] {
             platform::Settings settings = platform::Settings::current();
             settings.serverBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
             platform::Settings::replace(settings);
         },
         QStringLiteral("Kunne ikke koble til. Vennligst kontroller at du har tilgang til internett.")},
        {[this] { service->scriptStatus(QStringLiteral("/macapp/page/help"), 500); },
         QStringLiteral("Feil på siden. Vennligst prøv igjen.")},
        // The service's own page for an error status is shown like any page.
        {[this] {
             service->script(QStringLiteral("/macapp/page/help"),
                             standin::Answer::html(QStringLiteral("<title>Ingen tilgang</title>Nei."), 403));
         },
         QStringLiteral("Ingen tilgang")},
    };
    // The settings are saved so each case starts from them and they are restored afterwards,
    // because the first case rewrites the server URL.
    const platform::Settings original = platform::Settings::current();
    for (const auto& c : cases) {
        platform::Settings::replace(original);
        c.arrange();
        // c is captured by reference, which is fine because the modal run returns before the loop
        // moves on.
        openHelpPage([&c](PageRequestWebViewWindowController* page) {
            EXPECT_TRUE(waitForStatus(page, c.shown)) << page->statusLabel()->text().toStdString();
            EXPECT_FALSE(page->activityIndicator()->isAnimating());
            EXPECT_TRUE(page->window()->isVisible());
        });
    }
    platform::Settings::replace(original);
}

TEST_F(WebPageWindow, RightClickingThePageShowsNoMenu)
{
    // The body's contextmenu handler sets a flag, so the page can show that it received the right
    // click.
    service->script(QStringLiteral("/macapp/page/help"),
                    standin::Answer::html(QStringLiteral(
                        "<title>Meny</title><body style=\"height:600px\" "
                        "oncontextmenu=\"window.asked = true\">Høyreklikk her</body>")));
    openHelpPage([](PageRequestWebViewWindowController* page) {
        ASSERT_TRUE(waitForStatus(page, QStringLiteral("Meny")));
        // The web view is set to have no context menu, yet the page's own handler must still run.
        EXPECT_EQ(page->pageRequestWebView()->contextMenuPolicy(), Qt::NoContextMenu);
        bool menuShown = false;
        // The click goes to the widget inside the web view that really takes input, as found by
        // inputSurface.
        QWidget* surface = inputSurface(page->pageRequestWebView());
        ASSERT_NE(surface, nullptr);
        struct MenuWatch : QObject {
            bool* shown;
            // Notes a show of any QMenu anywhere in the application and never consumes the event.
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched))
                    *shown = true;
                return false;
            }
        } watch;
        watch.shown = &menuShown;
        qApp->installEventFilter(&watch);
        QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(100, 100));
        // Waiting for the page's flag proves the right click reached the page before the menu
        // check is made.
        ASSERT_TRUE(waitFor([page] { return runJavaScript(page, QStringLiteral("window.asked === true")).toBool(); }));
        settle(page);
        // The filter is removed before watch goes out of scope, since the application holds a
        // pointer to it.
        qApp->removeEventFilter(&watch);
        EXPECT_FALSE(menuShown);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    });
}

} // namespace
