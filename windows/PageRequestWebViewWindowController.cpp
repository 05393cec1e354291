/*
 * Drives one modal web page window from construction to close. The constructor builds the form and
 * the close shortcuts, showModalWindow loads the browser on first use and blocks in a nested event
 * loop, and the web view's load signals drive the spinner and status line. Any close, whether by
 * button, shortcut or code, sends the Close event that the filter turns into windowWillClose. That
 * method sets m_closed, cuts the browser's signals, cancels the sign-in request, ends the nested
 * loop and tells the delegate. When the cookie watch is on, each finished load checks the cookie
 * store, and a match posts beginLoginRequest to a later event-loop turn.
 */
#include "windows/PageRequestWebViewWindowController.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "platform/DesktopOpener.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/AccessibleRole.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Alert.h"
#include "platform/ui/RunLoopGate.h"
#include "platform/ui/WebModule.h"
#include "platform/ui/WebView.h"
#include "server/LoginWithExistingSessionXMLRequest.h"

#include "ui_PageRequestWebViewWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>

#include <algorithm>

namespace {

// Shown to the user in the status line, the browser or an alert.
const QString loadingText = QStringLiteral("Laster...");
const QString notReachedText =
    QStringLiteral("Kunne ikke koble til. Vennligst kontroller at du har tilgang til internett.");
const QString pageFailedText = QStringLiteral("Feil på siden. Vennligst prøv igjen.");
const QString signingInHtml = QStringLiteral("Logger inn...");
const QString signInRefusedText = QStringLiteral("Innloggingen var ikke vellykket.");
const QString noBrowserText = QStringLiteral("Siden kan ikke vises, fordi nettleseren i Lesora ikke kunne startes.");
const QString noBrowserSuggestion = QStringLiteral("Installer Lesora på nytt.");

} // namespace

// The base class is given a fresh QWidget as the window, which setupUi then fills.
PageRequestWebViewWindowController::PageRequestWebViewWindowController(std::shared_ptr<ServerRequest> request)
    : platform::WindowController(new QWidget)
    , m_ui(new Ui::PageRequestWebViewWindow)
    , m_request(std::move(request))
{
    m_ui->setupUi(window());
    // Needed so that eventFilter sees the window's Close event.
    window()->installEventFilter(this);
    platform::setAccessibleRole(m_ui->statusBar, QAccessible::StatusBar);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &PageRequestWebViewWindowController::actionCloseButton);
    // The desktop's close keys close the window as its button does.
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    // Escape and Ctrl+W are appended only when the desktop's Close bindings lack them, so each
    // sequence is listed once. For example, where Ctrl+W is already a binding, only Escape is
    // added.
    for (const QKeySequence& keys : { QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W) })
        if (!closeKeys.contains(keys))
            closeKeys.append(keys);
    // Parented to the window and added to it, so the shortcuts fire while the window is active.
    auto* closeAction = new QAction(window());
    closeAction->setShortcuts(closeKeys);
    window()->addAction(closeAction);
    connect(closeAction, &QAction::triggered, this, &PageRequestWebViewWindowController::actionCloseButton);
}

PageRequestWebViewWindowController::~PageRequestWebViewWindowController()
{
    // The request holds this controller as its delegate, so it is cancelled before the controller
    // goes.
    if (m_loginWithExistingSessionRequest)
        m_loginWithExistingSessionRequest->cancel();
    delete m_ui;
}

void PageRequestWebViewWindowController::showModalWindow()
{
    // After a close, a second call does nothing: there is no reload and no new loop.
    if (m_closed)
        return;
    // windowDidLoad runs at most once, on the first show.
    if (!m_windowLoaded)
        windowDidLoad();
    // Null when createView failed. The alert carries the saved reason, and the close goes through
    // the same Close filter as any other close.
    if (!m_pageRequestWebView) {
        platform::Alert::presentFailure(noBrowserText, noBrowserSuggestion, m_webModuleError);
        window()->close();
        return;
    }
    // Blocks input to every other window of the application while this one is shown.
    window()->setWindowModality(Qt::ApplicationModal);
    showWindow();
    QEventLoop loop;
    // m_modalLoop is a QPointer, so it becomes null once this local loop is destroyed on return,
    // and windowWillClose never quits a dead loop.
    m_modalLoop = &loop;
    // A loop started after the window had closed would never be stopped.
    platform::RunLoopGate::instance().runModal([this, &loop] { return m_closed ? 0 : loop.exec(); });
}

void PageRequestWebViewWindowController::windowDidLoad()
{
    // Set first, so a failed browser creation is not tried again on a later show.
    m_windowLoaded = true;
    m_ui->statusLabel->setText(QString());
    m_documentTitle = QString();

    // The browser is loaded with the first page that a run shows.
    auto* webView = platform::WebModule::createView(window(), &m_webModuleError);
    // On failure createView returns null and has written why into m_webModuleError.
    if (!webView)
        return;
    m_pageRequestWebView = webView;
    webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Inserted first in the layout with stretch 1, so the browser takes the spare space.
    m_ui->windowLayout->insertWidget(0, webView, 1);
    // Kept together so that disconnectFrameLoadCallbacks can cut them all, on close or when the
    // sign-in begins.
    m_frameLoadCallbacks = {
        connect(webView, &platform::WebView::didStartProvisionalLoad, this,
                &PageRequestWebViewWindowController::webViewDidStartProvisionalLoad),
        connect(webView, &platform::WebView::didReceiveTitle, this,
                &PageRequestWebViewWindowController::webViewDidReceiveTitle),
        connect(webView, &platform::WebView::didFailProvisionalLoad, this,
                &PageRequestWebViewWindowController::webViewDidFailProvisionalLoad),
        connect(webView, &platform::WebView::didFailLoad, this,
                &PageRequestWebViewWindowController::webViewDidFailLoad),
        connect(webView, &platform::WebView::didFinishLoad, this,
                &PageRequestWebViewWindowController::webViewDidFinishLoad),
        connect(webView, &platform::WebView::didStopLoad, this,
                &PageRequestWebViewWindowController::webViewDidStopLoad),
    };
    // Kept apart from the load callbacks: after a sign-in has begun, links asking for a new window
    // still reach the desktop until the window closes.
    m_policyCallback = connect(webView, &platform::WebView::newWindowRequested, this,
                               &PageRequestWebViewWindowController::webViewDecidePolicyForNewWindowAction);
    // The page is loaded by posting the request's URL request and body.
    const ServerRequest::UrlRequest urlRequest = m_request->urlRequest();
    webView->post(urlRequest.request, urlRequest.body);
}

void PageRequestWebViewWindowController::actionCloseButton()
{
    window()->close();
}

bool PageRequestWebViewWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The m_closed check makes windowWillClose run once; later Close events only pass on to the
    // base filter.
    if (watched == window() && event->type() == QEvent::Close && !m_closed)
        windowWillClose();
    return platform::WindowController::eventFilter(watched, event);
}

void PageRequestWebViewWindowController::windowWillClose()
{
    // Set first, because showModalWindow, beginLoginRequest and the filter all check it.
    m_closed = true;
    disconnectFrameLoadCallbacks();
    disconnect(m_policyCallback);
    // Stops any load still in progress.
    if (m_pageRequestWebView)
        m_pageRequestWebView->stop();
    if (m_loginWithExistingSessionRequest)
        m_loginWithExistingSessionRequest->cancel();
    // Lets the blocked showModalWindow return.
    if (m_modalLoop)
        m_modalLoop->quit();
    // The delegate is told last, after the controller has stopped all its work.
    if (m_delegate)
        m_delegate->modalWindowDidClose(this);
}

void PageRequestWebViewWindowController::disconnectFrameLoadCallbacks()
{
    for (const auto& connection : m_frameLoadCallbacks)
        disconnect(connection);
    // Cleared so that a second call has nothing left to disconnect.
    m_frameLoadCallbacks.clear();
}

void PageRequestWebViewWindowController::webViewDidStartProvisionalLoad()
{
    m_ui->activityIndicator->startAnimation();
    m_ui->statusLabel->setText(loadingText);
}

void PageRequestWebViewWindowController::webViewDidReceiveTitle(const QString& title)
{
    // Saved so that the status line can show the title again after a load finishes or stops.
    m_documentTitle = title;
}

void PageRequestWebViewWindowController::webViewDidFailProvisionalLoad()
{
    m_ui->activityIndicator->stopAnimation();
    m_ui->statusLabel->setText(notReachedText);
}

void PageRequestWebViewWindowController::webViewDidFailLoad()
{
    m_ui->activityIndicator->stopAnimation();
    m_ui->statusLabel->setText(pageFailedText);
}

void PageRequestWebViewWindowController::webViewDidFinishLoad()
{
    m_ui->activityIndicator->stopAnimation();
    m_ui->statusLabel->setText(m_documentTitle);
    // Checked after each finished load, until a match cuts these callbacks.
    if (m_shouldLookForSessionCookie)
        lookForSessionCookie();
}

// A load given up for another one, or for a link that left the program, is no failure of the page:
// the line shows what it showed before the load began.
void PageRequestWebViewWindowController::webViewDidStopLoad()
{
    m_ui->activityIndicator->stopAnimation();
    m_ui->statusLabel->setText(m_documentTitle);
}

void PageRequestWebViewWindowController::webViewDecidePolicyForNewWindowAction(const QUrl& url)
{
    // Links that ask for a new window open in the desktop's browser instead of here.
    platform::DesktopOpener::open(url);
}

bool PageRequestWebViewWindowController::isSessionCookie(const QNetworkCookie& cookie)
{
    // QNetworkCookie::name returns bytes, so the name constant is compared as UTF-8.
    return cookie.name() == httpSessionCookieName.toUtf8() && cookie.domain() == httpSessionCookieDomain()
        && cookie.value() != "deleted";
}

void PageRequestWebViewWindowController::lookForSessionCookie()
{
    const auto cookies = platform::HttpSession::shared().cookieStore()->cookies();
    // An empty store or no match changes nothing; the next finished load checks again.
    if (std::none_of(cookies.cbegin(), cookies.cend(), isSessionCookie))
        return;
    // No further load reports and cookie checks: the sign-in starts once.
    disconnectFrameLoadCallbacks();
    // The browser shows the signing-in text while the request runs.
    m_pageRequestWebView->setHtml(signingInHtml);
    // Queued, so the sign-in starts on a later turn of the event loop, after this load signal's
    // handler has returned.
    QMetaObject::invokeMethod(this, &PageRequestWebViewWindowController::beginLoginRequest, Qt::QueuedConnection);
}

void PageRequestWebViewWindowController::beginLoginRequest()
{
    // The window may have been closed before this turn came; a sign-in must not start behind it.
    if (m_closed)
        return;
    // Kept in a member so that the destructor and windowWillClose can cancel it.
    m_loginWithExistingSessionRequest = std::make_shared<LoginWithExistingSessionXMLRequest>();
    m_loginWithExistingSessionRequest->setInModalWindow(true);
    m_loginWithExistingSessionRequest->setDelegate(this);
    m_loginWithExistingSessionRequest->startAsync();
}

void PageRequestWebViewWindowController::serverRequestDidFinishLoading(ServerRequest* request)
{
    // Only the sign-in request has this controller as its delegate; any other request is ignored.
    auto* login = dynamic_cast<LoginWithExistingSessionXMLRequest*>(request);
    if (!login)
        return;
    // A refused sign-in is reported in an alert over this window, and then the window is closed.
    if (!login->XMLSuccessValueIsTrue()) {
        platform::Alert::run(signInRefusedText, QString(), {QStringLiteral("OK")}, window());
        window()->close();
        return;
    }
    // A user ID that cannot be parsed becomes 0.
    const qint32 userID = numberFromString(login->getUserIDFromResponse()).value_or(0);
    const QString apiAccessKey = login->getAPIAccessKeyFromResponse();
    const QString fullName = login->getFullNameFromResponse();
    // The type is uppercased, so the comparison ignores case. For example, type "feide" with
    // username "u123" gives "u123 (Feide)", and an empty username gives "(Feide)" once trimmed.
    const QString email = login->getUserTypeFromResponse().toUpper() == QLatin1String("FEIDE")
                              ? QStringLiteral("%1 (Feide)").arg(login->getUsernameFromResponse()).trimmed()
                              : login->getEmailFromResponse();
    window()->close();
    // This hands the user over and releases the opener, which still waits in showModalWindow; nothing
    // of this controller may be touched after it.
    if (auto* appDelegate = AppDelegate::shared())
        appDelegate->performLoginUserID(userID, apiAccessKey, fullName, email);
}

void PageRequestWebViewWindowController::serverRequestDidFailLoadingWithError(ServerRequest*, const platform::Error&)
{
    // Any failure of the sign-in request only closes the window, with no alert.
    window()->close();
}

platform::ActivityIndicator* PageRequestWebViewWindowController::activityIndicator() const
{
    return m_ui->activityIndicator;
}

QLabel* PageRequestWebViewWindowController::statusLabel() const
{
    return m_ui->statusLabel;
}
