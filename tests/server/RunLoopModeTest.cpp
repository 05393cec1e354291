/*
 * Checks when a request's delegate is called while a modal alert is open. A request in the default
 * mode has its answer held until the alert has closed. One marked as running in a modal window is
 * delivered inside the alert's loop. The difference shows in the modal depth that RequestRecorder
 * notes.
 */
#include "platform/net/HttpSession.h"
#include "platform/ui/Alert.h"
#include "server/XMLServerRequest.h"
#include "tests/server/RequestRecorder.h"
#include "tests/support/RunningStandin.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// Shows an alert, runs `whileShown` inside its modal loop and then closes it, as a user would.
void runAlert(const std::function<void()>& whileShown)
{
    // A zero-delay timer fires only once an event loop runs, which here is the alert's modal loop
    // started below.
    QTimer::singleShot(0, [whileShown] {
        whileShown();
        if (QWidget* alert = QApplication::activeModalWidget())
            alert->close();
    });
    platform::Alert::run(QStringLiteral("Vent"), QString(), { QStringLiteral("OK") });
}

} // namespace

class RunLoopMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        standin->script(QStringLiteral("/macapp/xml/probe"), standin::Answer::xml("<r success=\"1\"/>"));
        request->setDelegate(&recorder);
    }

    RunningStandin standin;
    RequestRecorder recorder;
    std::shared_ptr<XMLServerRequest> request = std::make_shared<XMLServerRequest>(QStringLiteral("probe"));
};

TEST_F(RunLoopMode, DefaultModeAnswerArrivingDuringAnAlertIsDeliveredAfterItCloses)
{
    // The access manager reports the finished transfer at once, whatever mode the request runs in.
    QSignalSpy transfers(platform::HttpSession::shared().networkAccessManager(), &QNetworkAccessManager::finished);
    // Starts true, so the check fails if the lambda never ran.
    bool calledWhileShown = true;
    runAlert([&] {
        request->startAsync();
        // A failed assertion returns only from the lambda; the alert is still closed afterwards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return transfers.count() == 1; }, 10000));
        QCoreApplication::processEvents();
        calledWhileShown = !recorder.calls.empty();
    });
    EXPECT_FALSE(calledWhileShown);
    ASSERT_TRUE(recorder.waitForCalls());
    EXPECT_TRUE(recorder.calls[0].success);
    // Depth 0 shows the call came after the modal loop had ended.
    EXPECT_EQ(recorder.calls[0].modalDepth, 0);
}

TEST_F(RunLoopMode, ModalPanelAnswerIsDeliveredInsideTheModalLoop)
{
    request->setInModalWindow(true);
    runAlert([&] {
        request->startAsync();
        ASSERT_TRUE(recorder.waitForCalls());
    });
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_TRUE(recorder.calls[0].success);
    EXPECT_GT(recorder.calls[0].modalDepth, 0);
}
