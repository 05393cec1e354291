#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

TEST(TerminationSignals, EachSignalOfTheDesktopBecomesOneRequestOnTheMainThread)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // The first signal only: a second one would end this process.
        platform::TerminationSignals termination;
        QSignalSpy requests(&termination, &platform::TerminationSignals::terminationRequested);
        ASSERT_EQ(::raise(signal), 0);
        // Nothing runs inside the signal handler: the request arrives through the event loop.
        EXPECT_EQ(requests.count(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 5000));
    }
}

// Runs only in the child that the test below starts: a program whose main thread is stuck after the first
// request to end, so that it never gets to saving and ending.
TEST(DISABLED_TerminationSignalsChild, IsStuck)
{
    platform::TerminationSignals termination;
    std::printf("listening\n");
    std::fflush(stdout);
    // Each signal cuts a sleep short: the time decides.
    const QDeadlineTimer stuck(60000);
    while (!stuck.hasExpired())
        ::sleep(1);
    std::printf("never ended\n");
}

TEST(TerminationSignals, AfterTheFirstSignalTheNextOneEndsAStuckProcessAtOnce)
{
    const struct {
        int first;
        int next;
    } cases[] = { { SIGTERM, SIGTERM }, { SIGINT, SIGINT }, { SIGTERM, SIGHUP }, { SIGHUP, SIGINT } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SCOPED_TRACE(c.next);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
            { "--gtest_filter=DISABLED_TerminationSignalsChild.*", "--gtest_also_run_disabled_tests" });
        QByteArray output;
        while (!output.contains("listening\n") && child.waitForReadyRead(30000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("listening\n"));
        ASSERT_EQ(::kill(pid_t(child.processId()), c.first), 0);
        EXPECT_FALSE(child.waitForFinished(100));
        // Sent until the child ends: two signals of one kind sent close together may arrive as one.
        for (int tries = 0; tries < 100 && child.state() != QProcess::NotRunning; ++tries) {
            ::kill(pid_t(child.processId()), c.next);
            child.waitForFinished(100);
        }
        ASSERT_EQ(child.state(), QProcess::NotRunning);
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        // Another thread of the child may take the next signal before the first is handled: then that one ends it.
        EXPECT_TRUE(child.exitCode() == c.next || child.exitCode() == c.first) << child.exitCode();
        EXPECT_FALSE(child.readAllStandardOutput().contains("never ended"));
    }
}

TEST(TerminationSignals, TheQuitEventOfTheSessionsEndBecomesOneRequestAndGoesNoFurther)
{
    platform::TerminationSignals termination;
    QSignalSpy requests(&termination, &platform::TerminationSignals::terminationRequested);
    QWidget window;
    window.show();
    // What the desktop's session manager sends the application when the session ends.
    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &quit));
    EXPECT_EQ(requests.count(), 1);
    // Left to the application: Qt's own handling would have closed every window.
    EXPECT_TRUE(window.isVisible());

    // Other events of the application pass.
    QEvent other(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &other);
    EXPECT_EQ(requests.count(), 1);
}
