// The sign-in window and the web page window from the keyboard alone.
#include "platform/ui/WebView.h"
#include "server/HelpPageRequest.h"
#include "tests/support/InputSurface.h"
#include "tests/windows/SignInFixture.h"
#include "windows/LoginWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"
#include "windows/PageRequestWebViewWindowControllerDelegate.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{

// Adds two helpers to SignInFixture: button finds a push button of the sign-in window by object
// name, giving null when none has it, and showSignIn shows that window and waits until it is
// active, so that focus and key clicks land as they would for a user.
class Keyboard : public SignInFixture
{
protected:
    QPushButton* button(const char* name) const { return loginWindow()->window()->findChild<QPushButton*>(name); }

    void showSignIn()
    {
        loginWindow()->showWindow();
        // A failed assertion here only returns from this helper; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(loginWindow()->window()));
    }
};

TEST_F(Keyboard, ReturnOnAFocusedButtonOfTheSignInWindowPressesIt)
{
    showSignIn();
    // Each entry pairs a button's object name with the URL path that the page it opens must
    // request.
    const std::vector<std::pair<const char*, QString>> pages {
        { "registerButton", QStringLiteral("/macapp/page/register_user") },
        { "resetPasswordButton", QStringLiteral("/macapp/page/reset_password") },
        { "feideButton", QStringLiteral("/macapp/page/feide_login") },
    };
    for (const auto& [name, path] : pages) {
        SCOPED_TRACE(name);
        QString opened;
        // Registered before the key click: the callback sees the page window while it is up,
        // records the path of its request and closes it, which lets the click return.
        whilePageWindowShown([&opened](PageRequestWebViewWindowController* page) {
            opened = page->request()->url().path();
            page->window()->close();
        });
        button(name)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button(name), Qt::Key_Return);
        EXPECT_EQ(opened, path);
        // Once its page window has closed, the sign-in controller no longer holds a page
        // controller.
        EXPECT_EQ(loginWindow()->pageRequestWebViewWindowController(), nullptr);
    }

    loginWindow()->emailField()->setText(QStringLiteral("demo@lesora.example"));
    loginWindow()->passwordField()->setText(QStringLiteral("demo"));
    button("loginButton")->setFocus(Qt::TabFocusReason);
    // KeypadModifier makes this the numeric keypad's Enter, a different key from the Return used
    // in the loop above.
    QTest::keyClick(button("loginButton"), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitFor([this] { return delegate->mainWindowWindowController() != nullptr; }));
    EXPECT_EQ(requestCount(loginPath()), 1);
}

TEST_F(Keyboard, ControlQOnTheSignInWindowQuits)
{
    showSignIn();
    QAction* quit = nullptr;
    // If several actions carry Ctrl+Q, the last one found is taken.
    for (QAction* action : loginWindow()->window()->actions())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q))
            quit = action;
    ASSERT_NE(quit, nullptr);
    QSignalSpy triggered(quit, &QAction::triggered);
    // The shortcut has to fire even while a text field holds the focus.
    loginWindow()->emailField()->setFocus();
    QTest::keyClick(loginWindow()->emailField(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(triggered.count(), 1);
}

// Counts modalWindowDidClose calls, so a key that closes the window must report the close exactly
// once, as the window's button does.
struct CloseRecorder : PageRequestWebViewWindowControllerDelegate {
    int closed = 0;
    void modalWindowDidClose(PageRequestWebViewWindowController*) override { ++closed; }
};

TEST_F(Keyboard, EscapeAndControlWCloseTheWebPageWindowAsItsButtonDoes)
{
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys { { Qt::Key_Escape, Qt::NoModifier },
        { Qt::Key_W, Qt::ControlModifier } };
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        CloseRecorder recorder;
        auto* page = new PageRequestWebViewWindowController(std::make_shared<HelpPageRequest>());
        page->setDelegate(&recorder);
        bool closedByKey = false;
        // Queued before showModalWindow, this runs inside the loop that call starts; when the key
        // leaves the window open it is closed by hand, so showModalWindow returns either way.
        QTimer::singleShot(0, page, [page, key, modifiers, &closedByKey] {
            ASSERT_TRUE(waitForStatus(page, QStringLiteral("Hjelp")));
            ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
            // The keys reach the page first, as they do once the user has clicked into it.
            QWidget* surface = inputSurface(page->pageRequestWebView());
            surface->setFocus();
            QTest::keyClick(surface, key, modifiers);
            closedByKey = !page->window()->isVisible();
            if (!closedByKey)
                page->window()->close();
        });
        page->showModalWindow();
        EXPECT_TRUE(closedByKey);
        EXPECT_EQ(recorder.closed, 1);
        platform::WindowController::release(page);
    }
}

} // namespace
