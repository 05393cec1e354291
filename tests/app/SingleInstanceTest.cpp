// A second start of the program while one runs on the same store hands over to the running one, which brings
// its window to the front, and ends at once: two programs would write one store in turn. A start after a run
// that crashed is not held up by what that run left. The later starts are the shipped executable.
#include "app/AppDelegate.h"
#include "app/StateManager.h"
#include "tests/support/RunningStandin.h"
#include "tests/support/TempHome.h"
#include "windows/LoginWindowController.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace
{

const QString reader = QStringLiteral(LESORA_BUILD_DIR "/lesora-reader");
constexpr qint32 userID = 1001;

// The user's runtime folder, a private one for the test.
class RuntimeFolder
{
public:
    RuntimeFolder()
        : m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_old); }

    QDir dir() const { return QDir(m_dir.path()); }
    // The files the program keeps there, by their endings.
    QString file(const QString& ending) const
    {
        const QStringList found = dir().entryList({ QStringLiteral("*") + ending }, QDir::Files | QDir::System);
        return found.size() == 1 ? dir().filePath(found.front()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// Runs the event loop until the process has ended, as a running program would go on while it waits.
bool finishes(QProcess& process, int milliseconds = 30000)
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, milliseconds);
}

// The process id that the lock file names.
qint64 lockHolder(const QString& lockFile)
{
    QFile file(lockFile);
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
}

} // namespace

TEST(SingleInstance, ASecondStartBringsTheRunningLibraryToTheFrontAndEnds)
{
    TempHome home;
    RuntimeFolder runtime;
    RunningStandin standin;
    AppDelegate delegate;
    bool checked = false;
    QTimer::singleShot(0, &delegate, [&] {
        // However the checks below end, the run ends.
        const auto end = qScopeGuard([] { QCoreApplication::quit(); });
        checked = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.loginWindowController() != nullptr; }, 10000));
        delegate.performLoginUserID(
            userID, standin->accounts().issueKey(userID), QStringLiteral("Kari Nordmann"), QStringLiteral("kari@x.no"));
        MainWindowWindowController* library = delegate.mainWindowWindowController();
        ASSERT_NE(library, nullptr);
        // Another program's window is in front, and the library is minimised.
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        library->window()->showMinimized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return library->window()->isMinimized(); }, 5000));

        // Only the user can reach the socket.
        const QString socket = runtime.file(QStringLiteral(".socket"));
        ASSERT_FALSE(socket.isEmpty());
        EXPECT_EQ(QFileInfo(socket).permissions()
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                    | QFile::ExeOther),
            QFile::Permissions());

        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(reader, QStringList());
        ASSERT_TRUE(finishes(second)) << second.readAll().toStdString();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == library->window(); }, 5000));
        EXPECT_FALSE(library->window()->isMinimized());
        EXPECT_TRUE(library->window()->isVisible());
    });
    EXPECT_EQ(delegate.run(), 0);
    EXPECT_TRUE(checked);
    StateManager::credentialStore().remove(QString::number(userID));
}

TEST(SingleInstance, WhatAStartKilledOnTheWayLeftHoldsUpNoLaterStart)
{
    TempHome home;
    RuntimeFolder runtime;
    QProcess killed;
    killed.start(reader, QStringList());
    ASSERT_TRUE(killed.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !runtime.file(QStringLiteral(".socket")).isEmpty()
                && lockHolder(runtime.file(QStringLiteral(".lock"))) > 0;
        },
        20000));
    const qint64 killedID = killed.processId();
    ::kill(pid_t(killedID), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    // The lock and the socket of the run stay behind.
    ASSERT_FALSE(runtime.file(QStringLiteral(".socket")).isEmpty());
    const QString lock = runtime.file(QStringLiteral(".lock"));
    ASSERT_EQ(lockHolder(lock), killedID);

    // A new start takes them over, and the next one hands over to it and ends.
    QProcess first;
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(reader, QStringList());
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockHolder(lock) == first.processId(); }, 20000));
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(reader, QStringList());
    ASSERT_TRUE(finishes(second)) << second.readAll().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();

    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
}
