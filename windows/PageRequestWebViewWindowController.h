#pragma once

#include "platform/ui/WindowController.h"
#include "server/ServerRequestDelegate.h"
#include "windows/PageRequestWebViewWindowControllerDelegate.h"

#include <QMetaObject>
#include <QNetworkCookie>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class LoginWithExistingSessionXMLRequest;
class QEventLoop;
class QLabel;
class ServerRequest;

namespace Ui {
class PageRequestWebViewWindow;
}

namespace platform {
class ActivityIndicator;
class WebView;
}

// Shows one of the service's web pages in a modal window with an embedded browser. For the Feide
// sign-in page it also watches for the service's web session cookie and, once it is there, signs the
// user in with that session.
//
// An opener makes the controller for a page request, keeps it, becomes its delegate, sets
// shouldLookForSessionCookie for the Feide page only, and calls showModalWindow, which returns once the
// window has closed. The opener drops the controller in modalWindowDidClose with
// platform::WindowController::release, which keeps it alive until showModalWindow has returned.
class PageRequestWebViewWindowController : public platform::WindowController, public ServerRequestDelegate {
    Q_OBJECT
public:
    explicit PageRequestWebViewWindowController(std::shared_ptr<ServerRequest> request);
    ~PageRequestWebViewWindowController() override;

    // Shows the window and runs the application's modal loop for it until the window closes.
    void showModalWindow();
    void actionCloseButton();
    // Signs in with the web session found by the cookie watch.
    void beginLoginRequest();
    // The service's web session cookie, for the service's own domain, and not one that the service set
    // to end the session.
    static bool isSessionCookie(const QNetworkCookie& cookie);

    void serverRequestDidFinishLoading(ServerRequest* request) override;
    void serverRequestDidFailLoadingWithError(ServerRequest* request, const platform::Error& error) override;

    // None until the window has loaded, and none when the browser cannot be loaded.
    platform::WebView* pageRequestWebView() const { return m_pageRequestWebView; }
    platform::ActivityIndicator* activityIndicator() const;
    QLabel* statusLabel() const;
    const std::shared_ptr<ServerRequest>& request() const { return m_request; }
    const QString& documentTitle() const { return m_documentTitle; }
    const std::shared_ptr<LoginWithExistingSessionXMLRequest>& loginWithExistingSessionRequest() const
    {
        return m_loginWithExistingSessionRequest;
    }
    PageRequestWebViewWindowControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(PageRequestWebViewWindowControllerDelegate* delegate) { m_delegate = delegate; }
    bool shouldLookForSessionCookie() const { return m_shouldLookForSessionCookie; }
    void setShouldLookForSessionCookie(bool watch) { m_shouldLookForSessionCookie = watch; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    void windowWillClose();

    void webViewDidStartProvisionalLoad();
    void webViewDidReceiveTitle(const QString& title);
    void webViewDidFailProvisionalLoad();
    void webViewDidFailLoad();
    void webViewDidFinishLoad();
    void webViewDidStopLoad();
    void webViewDecidePolicyForNewWindowAction(const QUrl& url);
    void lookForSessionCookie();
    void disconnectFrameLoadCallbacks();

    Ui::PageRequestWebViewWindow* m_ui;
    platform::WebView* m_pageRequestWebView = nullptr;
    std::shared_ptr<ServerRequest> m_request;
    QString m_documentTitle;
    std::shared_ptr<LoginWithExistingSessionXMLRequest> m_loginWithExistingSessionRequest;
    PageRequestWebViewWindowControllerDelegate* m_delegate = nullptr;
    bool m_shouldLookForSessionCookie = false;

    bool m_windowLoaded = false;
    // Why the browser could not be loaded, for the alert's details.
    QString m_webModuleError;
    bool m_closed = false;
    QPointer<QEventLoop> m_modalLoop;
    std::vector<QMetaObject::Connection> m_frameLoadCallbacks;
    QMetaObject::Connection m_policyCallback;
};
