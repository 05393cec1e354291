#include "platform/TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>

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
