#include "app/AppDelegate.h"

#include "app/Common.h"
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/LOMacApp.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/audio/SpeechService.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpSession.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SaveScheduler.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EditorRegistry.h"
#include "platform/ui/RunLoopGate.h"
#include "server/LogoutXMLRequest.h"
#include "server/SyncManager.h"
#include "windows/LoginWindowController.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

namespace {
AppDelegate* sharedDelegate = nullptr;
}

AppDelegate::AppDelegate()
    : m_saveScheduler(std::make_unique<platform::SaveScheduler>([this] { saveData(); }))
{
    sharedDelegate = this;
}

AppDelegate::~AppDelegate()
{
    delete m_loginWindowController;
    delete m_mainWindowWindowController;
    // The window controllers released meanwhile (the open viewers) go only through the event loop, which
    // has ended: their windows' render workers must be gone before the process exits.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate* AppDelegate::shared()
{
    return sharedDelegate;
}

platform::SpeechService* AppDelegate::speechService()
{
    if (!m_speechService)
        m_speechService = std::make_unique<platform::SpeechService>();
    return m_speechService.get();
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_stateManager = std::make_unique<StateManager>(this);
    m_fileManager = std::make_unique<FileManager>(this);
    m_syncManager = std::make_unique<SyncManager>(this);
    openMainWindowOrLoginWindow();
}

void AppDelegate::performLoginUserID(qint32 userID, const QString& apiAccessKey, const QString& fullName,
                                     const QString& email)
{
    releaseWindowControllers();
    m_stateManager->loginUserID(userID, apiAccessKey, fullName, email);
    openMainWindowOrLoginWindow();
}

void AppDelegate::performLogout()
{
    // Made while the user is still signed in, so that it carries the user's id, key and check values.
    m_logoutXMLRequest = std::make_shared<LogoutXMLRequest>();
    m_logoutXMLRequest->startAsync();
    releaseWindowControllers();
    m_stateManager->logout();
    openMainWindowOrLoginWindow();
}

void AppDelegate::performForceLogout()
{
    performLogout();
}

void AppDelegate::openMainWindowOrLoginWindow()
{
    if (m_stateManager->loggedInUser()) {
        setMainWindowWindowController(new MainWindowWindowController);
        m_mainWindowWindowController->showWindow();
        return;
    }
    setLoginWindowController(new LoginWindowController);
    m_loginWindowController->showWindow();
    platform::HttpSession::shared().cookieStore()->deleteAllCookies();
}

QString AppDelegate::applicationFilesDirectory() const
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(path);
    return path;
}

const platform::ObjectModel* AppDelegate::managedObjectModel() const
{
    return &LOMacAppModel();
}

platform::ObjectContext* AppDelegate::managedObjectContext()
{
    if (m_managedObjectContext)
        return m_managedObjectContext.get();
    platform::Error error;
    m_managedObjectContext = platform::ObjectContext::open(
        applicationFilesDirectory() + QLatin1Char('/') + appDataFileName, *managedObjectModel(), &error);
    if (!m_managedObjectContext)
        platform::Alert::presentError(errorWithLesoraCode(101));
    return m_managedObjectContext.get();
}

void AppDelegate::saveData()
{
    // What is being typed belongs to what is saved.
    platform::EditorRegistry::commitEditing();
    auto* context = managedObjectContext();
    if (!context)
        return;
    platform::Error error;
    const bool written = context->save(&error);
    m_saveScheduler->saveEnded(written);
    // The tries after a failure are quiet until one succeeds: the reader has been told.
    if (written)
        m_saveFailurePresented = false;
    else if (!std::exchange(m_saveFailurePresented, true))
        platform::Alert::presentError(error);
}

void AppDelegate::scheduleSave()
{
    m_saveScheduler->scheduleSave();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    if (m_mainWindowWindowController)
        m_mainWindowWindowController->saveLastUsedPageNumberForAllOpenBookViewers();
    saveData();
    return TerminateReply::TerminateNow;
}

void AppDelegate::terminate()
{
    // The pages of open books and the store are saved before any window closes.
    applicationShouldTerminate();
    QCoreApplication::quit();
}

void AppDelegate::terminateOnRequest()
{
    platform::RunLoopGate::instance().endModalLoops();
    applicationShouldTerminate();
    // Also from inside the loops of the alerts just closed: every loop returns once control reaches it.
    QCoreApplication::exit(0);
}

void AppDelegate::listenForTermination()
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { applicationShouldTerminate(); });
    connect(
        qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { applicationShouldTerminate(); });
    m_terminationSignals = std::make_unique<platform::TerminationSignals>();
    connect(m_terminationSignals.get(), &platform::TerminationSignals::terminationRequested, this,
        [this] { terminateOnRequest(); });
}

int AppDelegate::run()
{
    // Two programs on one store would write it in turn, each over the other's changes.
    m_singleInstance
        = std::make_unique<platform::SingleInstance>(applicationFilesDirectory() + QLatin1Char('/') + appDataFileName);
    if (!m_singleInstance->listen()) {
        if (m_singleInstance->handOver())
            return 0;
        qWarning("The program runs already, but does not answer");
        return 1;
    }
    connect(m_singleInstance.get(), &platform::SingleInstance::activationRequested, this, [this] { activate(); });
    QTimer::singleShot(0, this, [this] { applicationDidFinishLaunching(); });
    return QCoreApplication::exec();
}

void AppDelegate::activate()
{
    platform::WindowController* controller = m_mainWindowWindowController;
    if (!controller)
        controller = m_loginWindowController;
    if (!controller)
        return;
    QWidget* window = controller->window();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    controller->showWindow();
}

void AppDelegate::setLoginWindowController(LoginWindowController* controller)
{
    if (controller == m_loginWindowController)
        return;
    platform::WindowController::release(m_loginWindowController);
    m_loginWindowController = controller;
    if (controller)
        controller->window()->installEventFilter(this);
}

void AppDelegate::setMainWindowWindowController(MainWindowWindowController* controller)
{
    if (controller == m_mainWindowWindowController)
        return;
    platform::WindowController::release(m_mainWindowWindowController);
    m_mainWindowWindowController = controller;
    if (controller)
        controller->window()->installEventFilter(this);
}

void AppDelegate::releaseWindowControllers()
{
    setLoginWindowController(nullptr);
    setMainWindowWindowController(nullptr);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // On this desktop a program without windows is out of the user's reach: closing the sign-in
    // or the main window ends the run, through the same path as the Quit command.
    if (event->type() == QEvent::Close && event->spontaneous()) {
        const bool ours = (m_loginWindowController && watched == m_loginWindowController->window()) ||
                          (m_mainWindowWindowController && watched == m_mainWindowWindowController->window());
        if (ours)
            terminate();
    }
    return QObject::eventFilter(watched, event);
}
