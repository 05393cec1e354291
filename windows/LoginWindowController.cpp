/*
 * Drives the sign-in window: it wires up the fields and buttons, runs one LoginXMLRequest at a
 * time, and opens service pages in a modal web window. m_isLoggingIn and
 * m_pageRequestWebViewWindowController together gate each action, so a sign-in and a page window
 * never overlap. updateUI is the single place that switches the busy state and, on leaving it,
 * drops the request. The request reports back through the ServerRequestDelegate callbacks, and the
 * page window reports back through modalWindowDidClose.
 */
#include "windows/LoginWindowController.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Alert.h"
#include "server/FeideLoginPageRequest.h"
#include "server/LoginXMLRequest.h"
#include "server/RegisterUserPageRequest.h"
#include "server/ResetPasswordPageRequest.h"
#include "windows/PageRequestWebViewWindowController.h"

#include "ui_LoginWindow.h"

#include <QAction>
#include <QEvent>

LoginWindowController::LoginWindowController()
    : platform::WindowController(new QWidget)
    , m_ui(new Ui::LoginWindow)
{
    m_ui->setupUi(window());
    // The filter lets eventFilter see the window's Close event and cancel a running sign-in.
    window()->installEventFilter(this);
    connect(m_ui->loginButton, &QPushButton::clicked, this, &LoginWindowController::actionLogin);
    connect(m_ui->passwordField, &QLineEdit::returnPressed, this, &LoginWindowController::actionLogin);
    // Return in the e-mail field moves the focus on instead of submitting.
    connect(m_ui->emailField, &QLineEdit::returnPressed, this, &LoginWindowController::actionJumpToPasswordField);
    connect(m_ui->feideButton, &QPushButton::clicked, this, &LoginWindowController::actionLoginWithFeide);
    connect(m_ui->registerButton, &QPushButton::clicked, this, &LoginWindowController::actionRegisterUser);
    connect(m_ui->resetPasswordButton, &QPushButton::clicked, this, &LoginWindowController::actionResetPassword);
    // The window has no menu; the desktop's quit key ends the run here as the main window's Quit does.
    auto* quitAction = new QAction(window());
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    window()->addAction(quitAction);
    connect(quitAction, &QAction::triggered, this, [] {
        if (auto* appDelegate = AppDelegate::shared())
            appDelegate->terminate();
    });
    // Starts in the not-busy state.
    windowDidLoad();
}

LoginWindowController::~LoginWindowController()
{
    // A sign-in still in flight is cancelled before the controller goes away.
    if (m_loginRequest)
        m_loginRequest->cancel();
    if (m_pageRequestWebViewWindowController) {
        // The delegate is detached before the release, so the page window no longer points at this
        // object.
        m_pageRequestWebViewWindowController->setDelegate(nullptr);
        platform::WindowController::release(m_pageRequestWebViewWindowController);
    }
    delete m_ui;
}

void LoginWindowController::windowDidLoad()
{
    m_isLoggingIn = false;
}

bool LoginWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Only the window's own Close is acted on; every event, Close included, still goes to the base
    // filter, whose result is returned.
    if (watched == window() && event->type() == QEvent::Close)
        windowWillClose();
    return platform::WindowController::eventFilter(watched, event);
}

void LoginWindowController::windowWillClose()
{
    // With no request running, closing leaves the fields as they are.
    if (!m_loginRequest)
        return;
    m_loginRequest->cancel();
    updateUI(false);
}

void LoginWindowController::modalWindowDidClose(PageRequestWebViewWindowController* controller)
{
    // A close report from any other page window is ignored; only the tracked one is forgotten and
    // released.
    if (controller != m_pageRequestWebViewWindowController)
        return;
    m_pageRequestWebViewWindowController = nullptr;
    platform::WindowController::release(controller);
}

void LoginWindowController::updateUI(bool busy)
{
    if (busy) {
        m_isLoggingIn = true;
        m_ui->activityIndicator->startAnimation();
    } else {
        // Leaving the busy state drops the request, so a finished or cancelled sign-in is no
        // longer held here.
        m_loginRequest.reset();
        m_isLoggingIn = false;
        m_ui->activityIndicator->stopAnimation();
    }
    // Read-only while busy, so the address and password cannot change under a running request.
    m_ui->emailField->setReadOnly(busy);
    m_ui->passwordField->setReadOnly(busy);
}

void LoginWindowController::actionRegisterUser()
{
    openPage(std::make_shared<RegisterUserPageRequest>(), false);
}

void LoginWindowController::actionResetPassword()
{
    openPage(std::make_shared<ResetPasswordPageRequest>(), false);
}

void LoginWindowController::actionLoginWithFeide()
{
    openPage(std::make_shared<FeideLoginPageRequest>(), true);
}

void LoginWindowController::openPage(std::shared_ptr<ServerRequest> pageRequest, bool lookForSessionCookie)
{
    // Ignored while a sign-in runs or a page window is already open, so at most one page window
    // exists at a time.
    if (m_isLoggingIn || m_pageRequestWebViewWindowController)
        return;
    auto* controller = new PageRequestWebViewWindowController(std::move(pageRequest));
    m_pageRequestWebViewWindowController = controller;
    controller->setDelegate(this);
    // Only the Feide page is asked to look for a session cookie; the registration and
    // password-reset pages pass false.
    if (lookForSessionCookie)
        controller->setShouldLookForSessionCookie(true);
    // Returns once the page window has closed. A Feide sign-in made in it has by then released this
    // controller (it lives on until this call has returned), so nothing of it is touched afterwards.
    controller->showModalWindow();
}

void LoginWindowController::actionLogin()
{
    // Same gate as openPage: no sign-in starts while a page window is open.
    if (m_isLoggingIn || m_pageRequestWebViewWindowController)
        return;
    const QString email = m_ui->emailField->text();
    const QString password = m_ui->passwordField->text();
    // An empty address or password sends nothing and changes no state.
    if (email.isEmpty() || password.isEmpty())
        return;
    // The busy state is set before the request exists.
    updateUI(true);
    m_loginRequest = std::make_shared<LoginXMLRequest>(email, password);
    // The delegate is set before startAsync, so the result has somewhere to go.
    m_loginRequest->setDelegate(this);
    m_loginRequest->startAsync();
}

void LoginWindowController::actionJumpToPasswordField()
{
    m_ui->passwordField->setFocus(Qt::OtherFocusReason);
}

void LoginWindowController::serverRequestDidFinishLoading(ServerRequest* request)
{
    // Only a LoginXMLRequest's result is handled; any other request finishing here does nothing.
    auto* login = dynamic_cast<LoginXMLRequest*>(request);
    if (!login)
        return;
    // The request stays valid for the rest of this call although this drops it.
    updateUI(false);
    if (login->XMLSuccessValueIsTrue()) {
        // When numberFromString yields no value, the user ID becomes 0.
        const qint32 userID = numberFromString(login->getUserIDFromResponse()).value_or(0);
        // This releases the controller; nothing of it is touched afterwards.
        if (auto* appDelegate = AppDelegate::shared())
            appDelegate->performLoginUserID(userID, login->getAPIAccessKeyFromResponse(),
                                            login->getFullNameFromResponse(), login->getEmailFromResponse());
        return;
    }
    // A reply that loaded but reports failure shows the server's error message in an alert on this
    // window.
    platform::Alert::run(QStringLiteral("Innloggingen var ikke vellykket."), login->XMLErrorMessage(),
                         {QStringLiteral("OK")}, window());
}

void LoginWindowController::serverRequestDidFailLoadingWithError(ServerRequest*, const platform::Error& error)
{
    // A failed load also leaves the busy state before the error is shown, so the user can try
    // again.
    updateUI(false);
    platform::Alert::presentError(error, window());
}

platform::ActivityIndicator* LoginWindowController::activityIndicator() const
{
    return m_ui->activityIndicator;
}

QLineEdit* LoginWindowController::emailField() const
{
    return m_ui->emailField;
}

QLineEdit* LoginWindowController::passwordField() const
{
    return m_ui->passwordField;
}
