#include "tests/windows/SignInFixture.h"

#include "app/StateManager.h"
#include "platform/DesktopOpener.h"
#include "platform/Settings.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/WebView.h"
#include "windows/LoginWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QNetworkCookie>
#include <QTest>
#include <QTimer>

void SignInFixture::SetUp()
{
    // Started before the delegate launches; service points into it and is cleared in TearDown
    // before the service is destroyed.
    m_running.emplace();
    service = &m_running->service();
    // Settings are copied, changed and put back as a whole, so the other values stay as they were.
    platform::Settings settings = platform::Settings::current();
    settings.sessionCookieDomain = QStringLiteral("127.0.0.1");
    platform::Settings::replace(settings);
    platform::DesktopOpener::setHook([this](const QUrl& url) { openedLinks.push_back(url); });
    alerts = std::make_unique<AlertWatcher>();
    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(loginWindow(), nullptr);
}

void SignInFixture::TearDown()
{
    // Destroying the guard cancels a queued whilePageWindowShown script that has not run yet, so
    // it can never reach a deleted delegate.
    m_guard.reset();
    delegate.reset();
    // Windows released inside a modal loop go after it, through a queued call, then deferred deletion.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    alerts.reset();
    // Removing the demo user's stored credentials and all cookies means the next test starts with
    // nobody signed in.
    StateManager::credentialStore().remove(QString::number(demoUserId));
    platform::HttpSession::shared().cookieStore()->deleteAllCookies();
    platform::DesktopOpener::setHook({});
    service = nullptr;
    m_running.reset();
}

LoginWindowController* SignInFixture::loginWindow() const
{
    return delegate->loginWindowController();
}

User* SignInFixture::signedInUser() const
{
    return delegate->stateManager()->loggedInUser();
}

// Gives up after 20000 ms and returns false; it does not fail the test itself, so callers must
// check the result.
bool SignInFixture::waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

void SignInFixture::whilePageWindowShown(std::function<void(PageRequestWebViewWindowController* page)> script)
{
    m_guard = std::make_unique<QObject>();
    LoginWindowController* login = loginWindow();
    // A zero-delay timer fires on the next pass of the event loop, which is the modal loop the
    // page action starts. The assertion inside the lambda only returns from the lambda.
    QTimer::singleShot(0, m_guard.get(), [login, script = std::move(script)] {
        PageRequestWebViewWindowController* page = login->pageRequestWebViewWindowController();
        ASSERT_NE(page, nullptr);
        QPointer<QWidget> window = page->window();
        script(page);
        // With the window as the timer's context, this check is dropped if the window is deleted
        // first.
        QTimer::singleShot(60000, window, [window] {
            if (!window->isVisible())
                return;
            ADD_FAILURE() << "the page window was still open a minute later";
            window->close();
        });
    });
}

bool SignInFixture::waitForStatus(PageRequestWebViewWindowController* page, const QString& text)
{
    return waitFor([page, text] { return page->statusLabel()->text() == text; });
}

QVariant SignInFixture::runJavaScript(PageRequestWebViewWindowController* page, const QString& script)
{
    // Shared ownership lets the callback still write safely if it arrives after waitFor has timed
    // out and this function has returned. A timeout returns an empty QVariant.
    auto done = std::make_shared<std::optional<QVariant>>();
    page->pageRequestWebView()->runJavaScript(script, [done](const QVariant& result) { *done = result; });
    waitFor([done] { return done->has_value(); });
    return done->value_or(QVariant());
}

void SignInFixture::submitFeideForm(PageRequestWebViewWindowController* page, const QString& username,
                                    const QString& password)
{
    // The trailing true makes the script's result a value rather than undefined, so the run
    // completes with a result.
    runJavaScript(page, QStringLiteral("document.querySelector('input[name=username]').value = %1;"
                                       "document.querySelector('input[name=password]').value = %2;"
                                       "document.querySelector('form').submit(); true")
                            .arg(QStringLiteral("'%1'").arg(username), QStringLiteral("'%1'").arg(password)));
}

void SignInFixture::addCookie(const QByteArray& name, const QByteArray& value, const QString& domain,
                              const QString& path)
{
    QNetworkCookie cookie(name, value);
    cookie.setDomain(domain);
    cookie.setPath(path);
    platform::HttpSession::shared().cookieStore()->insertCookie(cookie);
}

int SignInFixture::requestCount(const QString& path) const
{
    // Counts the requests the service recorded for that path.
    return int(service->requestsTo(path).size());
}

QString SignInFixture::saveScreenshot(QWidget* window, const QString& name)
{
    // The browser draws its page some time after the load has finished: wait until the picture is
    // more than the blank background.
    QImage picture;
    // Takes a reference pixel at mid-width, one third down, then scans the top half on a 4-pixel
    // grid for any other colour. For example, an 800×600 window is compared against the pixel at
    // (400,200) over y 0–296 and x 0–796. On timeout, the last grab is saved anyway.
    waitFor([&] {
        picture = window->grab().toImage();
        const QRgb first = picture.pixel(picture.width() / 2, picture.height() / 3);
        for (int y = 0; y < picture.height() / 2; y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                if (picture.pixel(x, y) != first)
                    return true;
        return false;
    });
    const QString path = QStringLiteral(LESORA_BUILD_DIR "/%1.png").arg(name);
    picture.save(path);
    return path;
}
