#pragma once

#include "app/AppDelegate.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunningStandin.h"
#include "tests/support/TempHome.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <vector>

class LoginWindowController;
class PageRequestWebViewWindowController;
class QNetworkCookie;
class User;

// The application launched with nobody signed in against the stand-in service, so that the sign-in
// window is up; alerts are recorded and answered, links to the desktop are caught.
class SignInFixture : public ::testing::Test {
protected:
    static constexpr int demoUserId = 1001;

    void SetUp() override;
    void TearDown() override;

    LoginWindowController* loginWindow() const;
    User* signedInUser() const;
    // Runs the event loop until the condition holds, at most twenty seconds.
    static bool waitFor(const std::function<bool()>& condition);

    // Runs `script` inside the modal loop of the page window that the next page action opens. A page
    // window still open a minute later is closed, so that a broken flow fails instead of hanging.
    void whilePageWindowShown(std::function<void(PageRequestWebViewWindowController* page)> script);
    // Waits until the page's main frame has finished loading and its title shows in the status line.
    static bool waitForStatus(PageRequestWebViewWindowController* page, const QString& text);
    static QVariant runJavaScript(PageRequestWebViewWindowController* page, const QString& script);
    // Fills and sends the stand-in's Feide form as a user would.
    static void submitFeideForm(PageRequestWebViewWindowController* page, const QString& username,
                                const QString& password);
    static void addCookie(const QByteArray& name, const QByteArray& value, const QString& domain,
                          const QString& path = QStringLiteral("/"));

    int requestCount(const QString& path) const;
    // Saves the window's picture into the build folder, once its content has been drawn.
    static QString saveScreenshot(QWidget* window, const QString& name);

    static QString existingSessionPath() { return QStringLiteral("/macapp/xml/login_with_existing_session"); }
    static QString loginPath() { return QStringLiteral("/macapp/xml/login"); }
    static QString feidePagePath() { return QStringLiteral("/macapp/page/feide_login"); }

    TempHome home;
    standin::StandinService* service = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<AlertWatcher> alerts;
    std::vector<QUrl> openedLinks;

private:
    std::optional<RunningStandin> m_running;
    std::unique_ptr<QObject> m_guard;
};
