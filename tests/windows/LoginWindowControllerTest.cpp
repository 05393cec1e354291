/*
 * Drives the sign-in window against the fixture's service: tests type texts straight into the
 * fields, press the login button and then check the busy state, the requests received, the alerts
 * shown and the user stored. Holding the login path at the service keeps a request in flight until
 * it is released, which is how the busy, closing and page-button tests catch the window
 * mid-request; each holds before pressing and waits until the request is held before checking.
 * roundTrip marks the point by which any request that was sent has reached the service.
 */
#include "app/StateManager.h"
#include "model/User.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/ActivityIndicator.h"
#include "server/LoginXMLRequest.h"
#include "tests/windows/SignInFixture.h"
#include "tools/standin/XmlElement.h"
#include "windows/LoginWindowController.h"
#include "windows/MainWindowWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class SignInWindow : public SignInFixture {
protected:
    // Sets the texts directly, without key events, so nothing reacts to Return on the way.
    void type(const QString& email, const QString& password)
    {
        loginWindow()->emailField()->setText(email);
        loginWindow()->passwordField()->setText(password);
    }

    // True once exactly one request to the path is being held; false if the wait ends first.
    bool waitUntilHeld(const QString& path)
    {
        return waitFor([this, path] { return service->heldCount(path) == 1; });
    }

    void pressLogin() { QTest::mouseClick(loginWindow()->window()->findChild<QPushButton*>("loginButton"), Qt::LeftButton); }

    bool fieldsEditable() const
    {
        return !loginWindow()->emailField()->isReadOnly() && !loginWindow()->passwordField()->isReadOnly();
    }

    // A full exchange with the stand-in after everything before it: what a cancelled request could
    // still have delivered has been delivered by then.
    void roundTrip()
    {
        QNetworkRequest request(QUrl(service->baseUrl() + QStringLiteral("/")));
        // Goes through the application's shared network access manager, the one its own requests
        // use.
        QNetworkReply* reply = platform::HttpSession::shared().networkAccessManager()->get(request);
        ASSERT_TRUE(waitFor([reply] { return reply->isFinished(); }));
        reply->deleteLater();
    }
};

TEST_F(SignInWindow, SendsNothingWithoutBothTexts)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), QString()}, {QStringLiteral("demo@lesora.example"), QString()}, {QString(), QStringLiteral("demo")}};
    // Covers both texts empty and each one empty alone; no press may start a request.
    for (const auto& [email, password] : cases) {
        type(email, password);
        pressLogin();
        EXPECT_FALSE(loginWindow()->isLoggingIn()) << email.toStdString();
        EXPECT_EQ(loginWindow()->loginRequest(), nullptr);
    }
    // Without the round trip a zero count could just mean a request was still on its way.
    roundTrip();
    EXPECT_EQ(requestCount(loginPath()), 0);
    EXPECT_EQ(alerts->count(), 0);
}

TEST_F(SignInWindow, SendsTextsExactlyAsTyped)
{
    type(QStringLiteral("  "), QStringLiteral(" pass word "));
    pressLogin();
    // The single alert marks the answer's arrival; only then is the recorded request read.
    ASSERT_TRUE(waitFor([this] { return alerts->count() == 1; }));
    const auto sent = service->requestsTo(loginPath());
    ASSERT_EQ(sent.size(), 1u);
    // Neither text is trimmed: the spaces-only email and the password's outer spaces arrive as
    // typed.
    EXPECT_EQ(sent[0].formValue("email"), QStringLiteral("  "));
    EXPECT_EQ(sent[0].formValue("password"), QStringLiteral(" pass word "));
}

TEST_F(SignInWindow, BusyWhileTheRequestRunsAndTwoPressesSendOneRequest)
{
    service->hold(loginPath());
    type(QStringLiteral("demo@lesora.example"), QStringLiteral("demo"));
    pressLogin();
    pressLogin();
    ASSERT_TRUE(waitUntilHeld(loginPath()));
    EXPECT_TRUE(loginWindow()->isLoggingIn());
    EXPECT_TRUE(loginWindow()->activityIndicator()->isAnimating());
    EXPECT_FALSE(fieldsEditable());
    // A third press while the request is held; with the two before it, the count at the end must
    // still be one.
    pressLogin();
    service->release(loginPath());
    ASSERT_TRUE(waitFor([this] { return delegate->mainWindowWindowController() != nullptr; }));
    EXPECT_EQ(requestCount(loginPath()), 1);
}

TEST_F(SignInWindow, SuccessReplacesTheWindowAndStoresWhatTheAnswerSays)
{
    // QPointer because the controller and its window may be deleted once sign-in succeeds.
    QPointer<LoginWindowController> login = loginWindow();
    QPointer<QWidget> loginWindowWidget = login->window();
    // The service finds the account whatever the case of the address; the stored one is its own.
    type(QStringLiteral("DEMO@Lesora.Example"), QStringLiteral("demo"));
    QTest::keyClick(login->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return delegate->mainWindowWindowController() != nullptr; }));

    EXPECT_EQ(delegate->loginWindowController(), nullptr);
    EXPECT_TRUE(delegate->mainWindowWindowController()->window()->isVisible());
    // The old window may be deleted or just hidden; either passes.
    EXPECT_TRUE(!loginWindowWidget || !loginWindowWidget->isVisible());
    User* user = signedInUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->dbid(), demoUserId);
    EXPECT_EQ(user->email(), QStringLiteral("demo@lesora.example"));
    EXPECT_EQ(user->fullName(), service->accounts().find(demoUserId)->fullName);
    EXPECT_TRUE(service->accounts().keyIsValid(demoUserId, user->apiAccessKey()));
    EXPECT_EQ(alerts->count(), 0);
    // Released during its own callback, the controller goes only afterwards.
    EXPECT_TRUE(waitFor([&login] { return login.isNull(); }));
}

TEST_F(SignInWindow, RefusalShowsTheServiceMessageAsPlainTextAndKeepsTheTexts)
{
    struct Case {
        std::optional<QByteArray> answer; // none: the service's own refusal of a wrong password
        QString shown;
    };
    const QString heading = QStringLiteral("Innloggingen var ikke vellykket.");
    // Per case: the service's own refusal with its message; success "0" with no message, giving
    // the heading alone; a reply cut off mid-XML, also the heading alone; success "true" rather
    // than "1", which still counts as a refusal and appends its errormessage, markup and all,
    // after a newline.
    const std::vector<Case> cases{
        {std::nullopt, heading + QStringLiteral("\nFeil e-postadresse eller passord.")},
        {standin::XmlElement("response").attribute("success", "0").document(), heading},
        {QByteArray("<response success=\"1\"><user id=\"5\""), heading},
        {standin::XmlElement("response").attribute("success", "true").child("errormessage", "<b>Stengt</b>").document(),
         heading + QStringLiteral("\n<b>Stengt</b>")},
    };
    for (const auto& c : cases) {
        if (c.answer)
            service->script(loginPath(), standin::Answer::xml(*c.answer));
        else
            service->clearScript(loginPath());
        std::vector<Qt::TextFormat> formats;
        // Registered before the press: while the message box is up, collects the text format of
        // each of its labels, so markup in a message is shown as text and not rendered.
        alerts->whileShown([&formats] {
            for (auto* label : qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->findChildren<QLabel*>())
                formats.push_back(label->textFormat());
        });
        // Alerts add up across cases, so each case waits for one more than it started with.
        const int before = alerts->count();
        type(QStringLiteral("demo@lesora.example"), QStringLiteral("wrong"));
        pressLogin();
        ASSERT_TRUE(waitFor([&] { return alerts->count() == before + 1; }));
        EXPECT_EQ(alerts->texts().back(), c.shown);
        for (const auto format : formats)
            EXPECT_EQ(format, Qt::PlainText);
        EXPECT_FALSE(loginWindow()->isLoggingIn());
        EXPECT_FALSE(loginWindow()->activityIndicator()->isAnimating());
        EXPECT_TRUE(fieldsEditable());
        EXPECT_EQ(loginWindow()->emailField()->text(), QStringLiteral("demo@lesora.example"));
        EXPECT_EQ(loginWindow()->passwordField()->text(), QStringLiteral("wrong"));
        EXPECT_EQ(signedInUser(), nullptr);
    }
}

TEST_F(SignInWindow, AnHttpErrorIsPresentedAsError102)
{
    service->scriptStatus(loginPath(), 500);
    type(QStringLiteral("demo@lesora.example"), QStringLiteral("demo"));
    pressLogin();
    ASSERT_TRUE(waitFor([this] { return alerts->count() == 1; }));
    EXPECT_EQ(alerts->texts().front(), QStringLiteral("Handlingen kunne ikke fullføres. (LesoraErrorDomain-feil 102.)"));
    EXPECT_FALSE(loginWindow()->isLoggingIn());
    EXPECT_TRUE(fieldsEditable());
    EXPECT_EQ(signedInUser(), nullptr);
}

TEST_F(SignInWindow, ClosingDuringTheRequestSignsNobodyIn)
{
    service->hold(loginPath());
    type(QStringLiteral("demo@lesora.example"), QStringLiteral("demo"));
    pressLogin();
    ASSERT_TRUE(waitUntilHeld(loginPath()));
    // Kept so its status can still be read after closing clears the window's own reference.
    const std::shared_ptr<LoginXMLRequest> request = loginWindow()->loginRequest();
    // Closing cancels at once: the checks below run with no wait.
    loginWindow()->window()->close();

    EXPECT_EQ(request->status(), ServerRequest::Cancelled);
    EXPECT_FALSE(loginWindow()->isLoggingIn());
    EXPECT_EQ(loginWindow()->loginRequest(), nullptr);
    EXPECT_FALSE(loginWindow()->activityIndicator()->isAnimating());
    EXPECT_TRUE(fieldsEditable());
    service->release(loginPath());
    // Released and then followed by a round trip, so a reply the cancelled request could still get
    // has had its chance to sign someone in.
    roundTrip();
    EXPECT_EQ(signedInUser(), nullptr);
    EXPECT_EQ(delegate->mainWindowWindowController(), nullptr);
    EXPECT_EQ(alerts->count(), 0);
}

TEST_F(SignInWindow, PageButtonsDoNothingWhileBusy)
{
    service->hold(loginPath());
    type(QStringLiteral("demo@lesora.example"), QStringLiteral("demo"));
    pressLogin();
    ASSERT_TRUE(waitUntilHeld(loginPath()));
    for (const char* button : {"registerButton", "resetPasswordButton", "feideButton"}) {
        // Were a page window to open, its modal loop would run inside the click: close it from there.
        bool opened = false;
        // The window is the timer's context, so the timer is dropped if the controller goes.
        QTimer::singleShot(0, loginWindow(), [this, &opened] {
            if (auto* page = loginWindow()->pageRequestWebViewWindowController()) {
                opened = true;
                page->window()->close();
            }
        });
        QTest::mouseClick(loginWindow()->window()->findChild<QPushButton*>(button), Qt::LeftButton);
        // Runs the timer in this pass when no page opened, so it cannot fire during the next
        // button's click.
        QTest::qWait(0);
        EXPECT_FALSE(opened) << button;
    }
    service->release(loginPath());
    // Lets the held request finish so the test ends with nothing in flight.
    ASSERT_TRUE(waitFor([this] { return delegate->mainWindowWindowController() != nullptr; }));
}

TEST_F(SignInWindow, ReturnInTheEmailFieldMovesToThePassword)
{
    loginWindow()->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(loginWindow()->window()));
    loginWindow()->emailField()->setFocus();
    QTest::keyClick(loginWindow()->emailField(), Qt::Key_Return);
    EXPECT_TRUE(loginWindow()->passwordField()->hasFocus());
    EXPECT_EQ(loginWindow()->loginRequest(), nullptr);
}

TEST_F(SignInWindow, Screenshot)
{
    type(QStringLiteral("kari@skole.no"), QStringLiteral("hemmelig"));
    // saveScreenshot returns the path of the saved image; loading it back shows a picture was
    // written.
    const QString path = saveScreenshot(loginWindow()->window(), QStringLiteral("screenshot-login-window"));
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
