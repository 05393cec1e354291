#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

TEST(TerminationSignals, EachSignalOfTheDesktopBecomesOneRequestOnTheMainThread)
{
    platform::TerminationSignals termination;
    QSignalSpy requests(&termination, &platform::TerminationSignals::terminationRequested);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const int before = int(requests.count());
        ASSERT_EQ(::raise(signal), 0);
        // Nothing runs inside the signal handler: the request arrives through the event loop.
        EXPECT_EQ(requests.count(), before);
        EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count() == before + 1; }, 5000));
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
