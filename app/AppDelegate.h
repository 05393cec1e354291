#pragma once

#include "app/ManagerDelegate.h"

#include <QObject>
#include <QString>

#include <memory>

class LoginWindowController;
class LogoutXMLRequest;
class MainWindowWindowController;

namespace platform {
struct ObjectModel;
class SaveScheduler;
class SingleInstance;
class SpeechService;
class TerminationSignals;
}

// Starts the system, owns the object store and the managers, completes sign-in and sign-out,
// routes to the sign-in or the main window, and is the only save path.
class AppDelegate : public QObject, public ManagerDelegate {
    Q_OBJECT
public:
    enum class TerminateReply { TerminateNow };

    AppDelegate();
    ~AppDelegate() override;

    // The delegate of the running application.
    static AppDelegate* shared();

    void applicationDidFinishLaunching();
    void performLoginUserID(qint32 userID, const QString& apiAccessKey, const QString& fullName,
                            const QString& email);
    void performLogout();
    void performForceLogout() override;
    void openMainWindowOrLoginWindow();
    QString applicationFilesDirectory() const;
    const platform::ObjectModel* managedObjectModel() const;
    platform::ObjectContext* managedObjectContext() override;
    void saveData() override;
    // Saves shortly after a change that the reader would mind losing; a burst of changes is one save, and a
    // save that fails is tried again later.
    void scheduleSave();
    platform::SaveScheduler* saveScheduler() const { return m_saveScheduler.get(); }
    TerminateReply applicationShouldTerminate();
    // Termination asked for by the user: closing the sign-in or main window, or the Quit command.
    void terminate();
    // Termination asked for from outside (a signal, the end of the desktop session), with nobody there to
    // answer an alert: every alert or modal window closes as if dismissed, and the run ends after the
    // pages of open books and the store have been saved.
    void terminateOnRequest();
    // Hands the desktop's requests to end the run (SIGTERM, SIGINT, SIGHUP, the session's end) to
    // terminateOnRequest(); the session's request to save its data saves.
    void listenForTermination();
    // Launches inside the application's main loop, so that even an alert of the launch gives way to a
    // request to end, and runs that loop until the run ends; returns its exit code. While the program runs on
    // the same store, it only brings that one's window to the front.
    int run();
    // Brings the library window, or the sign-in window, to the front.
    void activate();

    StateManager* stateManager() const override { return m_stateManager.get(); }
    FileManager* fileManager() const override { return m_fileManager.get(); }
    SyncManager* syncManager() const override { return m_syncManager.get(); }
    LoginWindowController* loginWindowController() const { return m_loginWindowController; }
    void setLoginWindowController(LoginWindowController* controller);
    MainWindowWindowController* mainWindowWindowController() const { return m_mainWindowWindowController; }
    void setMainWindowWindowController(MainWindowWindowController* controller);
    // The desktop's speech service, which reads selected text aloud: one for the program, made on first use.
    platform::SpeechService* speechService();
    // The last sign-out request: kept until the next sign-out replaces it.
    LogoutXMLRequest* logoutXMLRequest() const { return m_logoutXMLRequest.get(); }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void releaseWindowControllers();

    std::unique_ptr<platform::ObjectContext> m_managedObjectContext;
    std::unique_ptr<StateManager> m_stateManager;
    std::unique_ptr<FileManager> m_fileManager;
    std::unique_ptr<SyncManager> m_syncManager;
    LoginWindowController* m_loginWindowController = nullptr;
    MainWindowWindowController* m_mainWindowWindowController = nullptr;
    std::shared_ptr<LogoutXMLRequest> m_logoutXMLRequest;
    std::unique_ptr<platform::TerminationSignals> m_terminationSignals;
    std::unique_ptr<platform::SaveScheduler> m_saveScheduler;
    // A failed save has been told of since the last one that was written.
    bool m_saveFailurePresented = false;
    std::unique_ptr<platform::SingleInstance> m_singleInstance;
    std::unique_ptr<platform::SpeechService> m_speechService;
};
