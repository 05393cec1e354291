// A request to end from outside (SIGTERM, SIGINT, SIGHUP, the end of the desktop session) while an alert
// is up ends the program: the alert closes as if dismissed, the page of the open book and the store are
// saved, and the process ends. The program is this test executable, run again as a child that launches
// and runs the application as the shipped program does.
#include "app/AppDelegate.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/store/ObjectContext.h"
#include "server/SyncManager.h"
#include "tests/support/RefusingStore.h"
#include "tests/support/RunningStandin.h"
#include "tests/support/TempHome.h"
#include "viewer/BookViewerWindowController.h"
#include "windows/MainWindowWindowController.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace
{

const char* const scenarioVariable = "LESORA_TERMINATION_SCENARIO";
const QByteArray unreadableStore = "unreadable store";
const QByteArray reading = "reading";
const QByteArray readingUntilSessionEnd = "reading until the session ends";
constexpr qint32 userID = 1001;
constexpr qint32 productID = 101;
constexpr qint32 bookID = 1011;
constexpr qint32 pageRead = 5;

// Tells the parent on standard output what each alert says once it is up; at the session's end it then
// does what the desktop's session manager does when the session ends: it sends the application its quit
// event.
class AlertAnnouncer : public QObject
{
public:
    explicit AlertAnnouncer(bool endSession)
        : m_endSession(endSession)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            std::printf("alert: %s\n", qPrintable(box->text()));
            std::fflush(stdout);
            if (m_endSession)
                QTimer::singleShot(0, qApp, [] {
                    QEvent quit(QEvent::Quit);
                    QCoreApplication::sendEvent(qApp, &quit);
                });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_endSession;
};

// Signs in, reads the book at a page and asks the library's sign-out question, whose alert stays up.
void readAndAsk(AppDelegate& delegate, RunningStandin& standin)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.loginWindowController() != nullptr; }, 10000));
    delegate.performLoginUserID(
        userID, standin->accounts().issueKey(userID), QStringLiteral("Kari Nordmann"), QStringLiteral("kari@x.no"));
    MainWindowWindowController* library = delegate.mainWindowWindowController();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.syncManager()->isSyncingAtTheMoment(); }, 10000));
    Product* product = nullptr;
    for (Product* candidate : delegate.stateManager()->loggedInUser()->products())
        if (candidate->dbid() == productID)
            product = candidate;
    ASSERT_NE(product, nullptr);
    library->openProduct(product, true);
    ASSERT_EQ(library->bookViewerWindowControllers().size(), 1u);
    BookViewerWindowController* viewer = library->bookViewerWindowControllers().front();
    viewer->startDownloadButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->pdfDocument() && viewer->currentPageNumber() == 1; }, 10000));
    viewer->gotoPageNumber(pageRead);
    library->actionLogoutMenuButton();
}

std::optional<qint32> storedPageAndSignedIn(const QString& storeFile, bool* signedIn)
{
    platform::Error error;
    auto context = platform::ObjectContext::open(storeFile, LOMacAppModel(), &error);
    if (!context)
        return std::nullopt;
    for (platform::ManagedObject* object : context->fetch(User::entityName))
        if (static_cast<User*>(object)->dbid() == userID)
            *signedIn = static_cast<User*>(object)->isLoggedIn();
    for (platform::ManagedObject* object : context->fetch(Book::entityName))
        if (static_cast<Book*>(object)->dbid() == bookID)
            return static_cast<Book*>(object)->currentPage();
    return std::nullopt;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The child, started with the scenario; returns once its first alert is up (its text, empty when none came).
QString startChild(QProcess& child, const QByteArray& scenario)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(scenarioVariable), QString::fromLatin1(scenario));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_filter=DISABLED_TerminationChild.*", "--gtest_also_run_disabled_tests" });
    QByteArray output;
    while (!output.contains("alert: ") || !output.endsWith('\n')) {
        if (!child.waitForReadyRead(60000))
            return QString();
        output += child.readAllStandardOutput();
    }
    const qsizetype at = output.indexOf("alert: ") + 7;
    return QString::fromUtf8(output.mid(at, output.indexOf('\n', at) - at));
}

} // namespace

// Runs only in the child that the tests below start: the application, launched and run as the shipped
// program runs it, until something ends it.
TEST(DISABLED_TerminationChild, RunsUntilEnded)
{
    const QByteArray scenario = qgetenv(scenarioVariable);
    ASSERT_FALSE(scenario.isEmpty());
    AlertAnnouncer announcer(scenario == readingUntilSessionEnd);
    std::optional<RunningStandin> standin;
    AppDelegate delegate;
    delegate.listenForTermination();
    if (scenario != unreadableStore) {
        standin.emplace();
        QTimer::singleShot(0, &delegate, [&] { readAndAsk(delegate, *standin); });
    }
    const int code = delegate.run();
    std::printf("ended with %d\n", code);
    std::fflush(stdout);
    StateManager::credentialStore().remove(QString::number(userID));
}

TEST(Termination, ASignalOrTheSessionsEndWhileAnAlertIsUpSavesThePageReadAndEndsTheRun)
{
    const struct {
        const char* name;
        QByteArray scenario;
        int signal;
        // The store refuses the save: the alert that tells so must not hold the end either.
        bool saveRefused = false;
    } cases[] = {
        { "SIGTERM", reading, SIGTERM },
        { "SIGINT", reading, SIGINT },
        { "SIGHUP", reading, SIGHUP },
        { "the session's end", readingUntilSessionEnd, 0 },
        { "SIGTERM, the save refused", reading, SIGTERM, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        QProcess child;
        ASSERT_EQ(startChild(child, c.scenario), QString("Sikker på at du vil logge ut?"))
            << child.readAllStandardError().toStdString();
        if (c.saveRefused)
            refuseChangesTo(home.storeFile(), Book::entityName);
        if (c.signal) {
            ASSERT_EQ(::kill(pid_t(child.processId()), c.signal), 0);
        }
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        EXPECT_TRUE(child.readAllStandardOutput().contains("ended with 0"));

        // The page read is in the store, and the question was dismissed: the reader is still signed in.
        bool signedIn = false;
        EXPECT_EQ(storedPageAndSignedIn(home.storeFile(), &signedIn), c.saveRefused ? 0 : pageRead);
        EXPECT_TRUE(signedIn);
    }
}

TEST(Termination, ASignalWhileTheAlertOfAnUnreadableStoreIsUpEndsTheRunAndLeavesTheFileAsItWas)
{
    TempHome home;
    const QByteArray garbage = QByteArray("this is not a database\n").repeated(50);
    ASSERT_TRUE(QDir().mkpath(home.documents()));
    QFile store(home.storeFile());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(garbage);
    store.close();

    QProcess child;
    ASSERT_EQ(
        startChild(child, unreadableStore), QString("Handlingen kunne ikke fullføres. (LesoraErrorDomain-feil 101.)"))
        << child.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGTERM), 0);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(child.readAllStandardOutput().contains("ended with 0"));
    EXPECT_EQ(contentsOf(home.storeFile()), garbage);
}
