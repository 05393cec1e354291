/*
 * Tests platform::RunLoopGate, which runs modal loops through runModal and holds work handed to
 * deliver, releaseLater and singleShot while such a loop runs. Default-mode work is held until the
 * outermost modal action returns and is then run queued, in the order it was given. ModalPanel
 * work runs at once, and outside modal loops delivery is immediate.
 */
#include "platform/ui/RunLoopGate.h"

#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using platform::RunLoopGate;
using platform::RunLoopMode;

namespace {

// Runs a modal loop that lasts until `inside` has run and a few more events have passed.
void runModal(const std::function<void()>& inside)
{
    // The action starts a nested QEventLoop and runs inside from a zero timer, so it executes
    // within that loop. It quits 20 ms later, so queued events still pass while the loop runs.
    RunLoopGate::instance().runModal([&] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            inside();
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
        });
        return loop.exec();
    });
}

} // namespace

TEST(RunLoopGate, DefaultModeWaitsForTheOutermostModalLoopAndKeepsOrder)
{
    std::vector<int> order;
    runModal([&] {
        RunLoopGate::instance().deliver(RunLoopMode::Default, nullptr, [&] { order.push_back(1); });
        runModal([&] {
            RunLoopGate::instance().deliver(RunLoopMode::Default, nullptr, [&] { order.push_back(2); });
            RunLoopGate::instance().deliver(RunLoopMode::ModalPanel, nullptr, [&] { order.push_back(0); });
        });
        // Neither held Default delivery ran when the inner loop ended, because the outer loop is
        // still running.
        EXPECT_EQ(order, std::vector<int>{0});
    });
    EXPECT_EQ(order, std::vector<int>{0});
    // Released queued, after the action that ran the modal loop has returned.
    QTest::qWait(10);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(RunLoopGate, OutsideModalLoopsDeliveryIsImmediate)
{
    int calls = 0;
    RunLoopGate::instance().deliver(RunLoopMode::Default, nullptr, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(RunLoopGate, HeldDeliveryIsDroppedWhenItsGuardDies)
{
    int calls = 0;
    auto* guard = new QObject;
    runModal([&] {
        RunLoopGate::instance().deliver(RunLoopMode::Default, guard, [&] { ++calls; });
        // The guard is deleted while its delivery is held, so that delivery must be dropped rather
        // than run once released.
        delete guard;
    });
    QTest::qWait(10);
    EXPECT_EQ(calls, 0);
}

TEST(RunLoopGate, ObjectReleasedDuringAModalLoopLivesUntilTheActionReturns)
{
    QPointer<QObject> released = new QObject;
    runModal([&] { RunLoopGate::instance().releaseLater(released); });
    EXPECT_FALSE(released.isNull());
    QTest::qWait(10);
    EXPECT_TRUE(released.isNull());
}

TEST(RunLoopGate, OneShotTimerOfDefaultModeWaitsForAnAlert)
{
    int fired = 0;
    // A 1 ms Default-mode timer started outside any loop does not fire during the 30 ms wait
    // inside runModal. It fires only after the loop ends.
    RunLoopGate::instance().singleShot(1, nullptr, [&] { ++fired; });
    runModal([&] { QTest::qWait(30); });
    EXPECT_EQ(fired, 0);
    QTest::qWait(10);
    EXPECT_EQ(fired, 1);
}
