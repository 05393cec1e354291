#pragma once

#include "platform/ui/WindowController.h"
#include "server/ServerRequestDelegate.h"
#include "windows/PageRequestWebViewWindowControllerDelegate.h"

#include <memory>

class LoginXMLRequest;
class QLineEdit;
class ServerRequest;

namespace Ui {
class LoginWindow;
}

namespace platform {
class ActivityIndicator;
}

// The sign-in window, shown whenever nobody is signed in: signs a user in with e-mail address and
// password, and opens the service's registration, password-reset and Feide sign-in pages in the modal
// web page window. A successful sign-in is handed to the application delegate, which releases this
// controller; the code that hands it over touches nothing of the controller afterwards.
class LoginWindowController : public platform::WindowController,
                              public PageRequestWebViewWindowControllerDelegate,
                              public ServerRequestDelegate {
    Q_OBJECT
public:
    LoginWindowController();
    ~LoginWindowController() override;

    void modalWindowDidClose(PageRequestWebViewWindowController* controller) override;
    void updateUI(bool busy);
    void actionRegisterUser();
    void actionResetPassword();
    void actionLogin();
    void actionJumpToPasswordField();
    void actionLoginWithFeide();
    void serverRequestDidFinishLoading(ServerRequest* request) override;
    void serverRequestDidFailLoadingWithError(ServerRequest* request, const platform::Error& error) override;

    PageRequestWebViewWindowController* pageRequestWebViewWindowController() const
    {
        return m_pageRequestWebViewWindowController;
    }
    const std::shared_ptr<LoginXMLRequest>& loginRequest() const { return m_loginRequest; }
    bool isLoggingIn() const { return m_isLoggingIn; }
    platform::ActivityIndicator* activityIndicator() const;
    QLineEdit* emailField() const;
    QLineEdit* passwordField() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    void windowWillClose();
    void openPage(std::shared_ptr<ServerRequest> pageRequest, bool lookForSessionCookie);

    Ui::LoginWindow* m_ui;
    PageRequestWebViewWindowController* m_pageRequestWebViewWindowController = nullptr;
    std::shared_ptr<LoginXMLRequest> m_loginRequest;
    bool m_isLoggingIn = false;
};
