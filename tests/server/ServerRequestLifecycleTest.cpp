#include "app/Common.h"
#include "app/Exceptions.h"
#include "platform/Settings.h"
#include "server/FileServerRequest.h"
#include "server/XMLServerRequest.h"
#include "tests/server/RequestRecorder.h"
#include "tests/support/RunningStandin.h"

#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

using standin::Answer;

namespace
{

const QString probePath = QStringLiteral("/macapp/xml/probe");

// Makes an XML request for the probe action that reports to the given recorder.
std::shared_ptr<XMLServerRequest> probe(RequestRecorder* recorder)
{
    auto request = std::make_shared<XMLServerRequest>(QStringLiteral("probe"));
    request->setDelegate(recorder);
    return request;
}

// Passes only if the call throws InvalidStateException with exactly this message; a call that
// returns counts as a failure, and any other exception leaves the test.
template <typename Call> void expectNotFinished(Call call)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const InvalidStateException& e) {
        EXPECT_STREQ(e.what(), "Status must be Finished");
    }
}

// Ends once a later request to another path has had its answer: what the first request would have
// received has been delivered by then.
void letPendingAnswersArrive(RunningStandin& standin)
{
    standin->script(QStringLiteral("/macapp/xml/sentinel"), Answer::xml("<r/>"));
    RequestRecorder recorder;
    auto sentinel = std::make_shared<XMLServerRequest>(QStringLiteral("sentinel"));
    sentinel->setDelegate(&recorder);
    sentinel->startAsync();
    ASSERT_TRUE(recorder.waitForCalls());
    // Handles events queued alongside the sentinel's answer before the caller checks its own
    // request.
    QCoreApplication::processEvents();
}

} // namespace

class ServerRequestLifecycle : public ::testing::Test
{
protected:
    RunningStandin standin;
    RequestRecorder recorder;
};

TEST_F(ServerRequestLifecycle, EmptyBodyWithStatus200SucceedsAndReadsAsEmpty)
{
    standin->script(probePath, Answer::withStatus(200));
    auto request = probe(&recorder);
    request->startAsync();
    // Right after startAsync the request is still Loading; its answer comes later, through the
    // event loop.
    EXPECT_EQ(request->status(), ServerRequest::Loading);
    ASSERT_TRUE(recorder.waitForCalls());
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_TRUE(recorder.calls[0].success);
    EXPECT_EQ(recorder.calls[0].status, ServerRequest::Finished);
    EXPECT_EQ(request->responseStatusCode(), 200);
    // An empty body reads as an empty string, and with no XML document every XML reader gives
    // false or a null value.
    EXPECT_EQ(request->responseString(), QString(""));
    EXPECT_FALSE(request->XMLSuccessValueIsTrue());
    EXPECT_FALSE(request->XMLForceLogoutValueIsTrue());
    EXPECT_TRUE(request->XMLErrorMessage().isNull());
    EXPECT_EQ(request->xmlDocument(), nullptr);
}

// An XML action's error carries only its code; that of an action that gives a file's address also names the status.
TEST_F(ServerRequestLifecycle, EveryStatusButExactly200FailsWithError102AndDropsTheBody)
{
    const QString fileProbePath = QStringLiteral("/macapp/file/probe");
    // Covers 201 and 204, the 304 redirect-type status, and client and server errors alike: only
    // 200 counts as success.
    for (int status : { 201, 204, 304, 400, 404, 500 }) {
        SCOPED_TRACE(status);
        standin->script(probePath, Answer { status, "text/xml", "<r success=\"1\"/>", {} });
        // The file action's answer carries a url, so any failure comes from the status alone.
        standin->script(
            fileProbePath, Answer { status, "text/xml", "<r success=\"1\"><url>https://a.example/f</url></r>", {} });
        RequestRecorder failing, fileFailing;
        auto request = probe(&failing);
        auto fileRequest = std::make_shared<FileServerRequest>(QStringLiteral("probe"));
        fileRequest->setDelegate(&fileFailing);
        request->startAsync();
        fileRequest->startAsync();
        ASSERT_TRUE(failing.waitForCalls());
        ASSERT_TRUE(fileFailing.waitForCalls());
        ASSERT_EQ(failing.calls.size(), 1u);
        EXPECT_FALSE(failing.calls[0].success);
        EXPECT_EQ(failing.calls[0].error, errorWithLesoraCode(102));
        EXPECT_EQ(request->status(), ServerRequest::Failed);
        // After a failed status the body is gone: even the raw bytes throw.
        expectNotFinished([&] { request->responseData(); });
        ASSERT_EQ(fileFailing.calls.size(), 1u);
        EXPECT_FALSE(fileFailing.calls[0].success);
        // For the file action the message names the status; 404 gives the message with 404 in
        // place of %1.
        EXPECT_EQ(fileFailing.calls[0].error,
            (platform::Error {
                lesoraErrorDomain, 102, QStringLiteral("Tjenesten svarte med HTTP-status %1.").arg(status) }));
        EXPECT_EQ(fileRequest->status(), ServerRequest::Failed);
    }
}

TEST_F(ServerRequestLifecycle, ClosedPortFailsWithThePlatformsOwnError)
{
    // Listening on localhost picks a free port; closing the server again leaves a port nothing
    // listens on, so the connection is refused.
    QTcpServer probeServer;
    ASSERT_TRUE(probeServer.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probeServer.serverPort();
    probeServer.close();
    platform::Settings settings = platform::Settings::current();
    // Requests this test starts from here on go to that closed port.
    settings.serverBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    platform::Settings::replace(settings);

    auto request = probe(&recorder);
    request->startAsync();
    EXPECT_EQ(request->status(), ServerRequest::Loading);
    ASSERT_TRUE(recorder.waitForCalls());
    EXPECT_FALSE(recorder.calls[0].success);
    EXPECT_EQ(recorder.calls[0].error.domain, ServerRequest::networkErrorDomain());
    // The code is Qt's own network reply error, given in the request's network domain.
    EXPECT_EQ(recorder.calls[0].error.code, int(QNetworkReply::ConnectionRefusedError));
    EXPECT_FALSE(recorder.calls[0].error.message.isEmpty());
    EXPECT_EQ(request->status(), ServerRequest::Failed);
}

TEST_F(ServerRequestLifecycle, AnAddressThatCannotBeConnectedFailsWith103BeforeStartAsyncReturns)
{
    // None of these gives a usable web address: empty, no scheme, an ftp or file scheme, or http
    // with no host.
    for (const char* base : { "", "127.0.0.1:8765", "ftp://127.0.0.1", "file:///tmp", "http://" }) {
        SCOPED_TRACE(base);
        platform::Settings settings = platform::Settings::current();
        settings.serverBaseUrl = QString::fromLatin1(base);
        platform::Settings::replace(settings);
        RequestRecorder failing;
        auto request = probe(&failing);
        request->startAsync();
        // The failure is reported during startAsync itself, and the request is already Failed when
        // the delegate runs.
        ASSERT_EQ(failing.calls.size(), 1u);
        EXPECT_EQ(failing.calls[0].error, errorWithLesoraCode(103));
        EXPECT_EQ(failing.calls[0].status, ServerRequest::Failed);
        EXPECT_EQ(request->status(), ServerRequest::Failed);
    }
    EXPECT_TRUE(standin->requests().empty());
}

TEST_F(ServerRequestLifecycle, CancelEndsWithoutCallbackAndOnlyWhileLoading)
{
    auto request = probe(&recorder);
    // Cancelling a request that never started does nothing; it stays New.
    request->cancel();
    EXPECT_EQ(request->status(), ServerRequest::New);

    // Holding the answer keeps the request Loading while it is cancelled.
    standin->hold(probePath);
    request->startAsync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return standin->heldCount(probePath) > 0; }, 10000));
    // While loading, the status code reads as 0 instead of throwing, unlike the body.
    EXPECT_EQ(request->responseStatusCode(), 0);
    expectNotFinished([&] { request->responseString(); });
    request->cancel();
    EXPECT_EQ(request->status(), ServerRequest::Cancelled);
    standin->release(probePath);
    request->startAsync();
    letPendingAnswersArrive(standin);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(request->status(), ServerRequest::Cancelled);
    EXPECT_EQ(standin->requestsTo(probePath).size(), 1u);
    // Once cancelled, even the status code throws, as the state is not Finished.
    expectNotFinished([&] { request->responseStatusCode(); });
}

TEST_F(ServerRequestLifecycle, ARequestIsUsedOnce)
{
    standin->script(probePath, Answer::xml("<r success=\"1\"/>"));
    auto request = probe(&recorder);
    request->startAsync();
    ASSERT_TRUE(recorder.waitForCalls());
    request->startAsync();
    request->cancel();
    letPendingAnswersArrive(standin);
    EXPECT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(request->status(), ServerRequest::Finished);
    EXPECT_EQ(standin->requestsTo(probePath).size(), 1u);
    EXPECT_TRUE(request->XMLSuccessValueIsTrue());
}

TEST_F(ServerRequestLifecycle, BrokenRulesRaiseTheirExceptions)
{
    try {
        // An empty action name is rejected in the constructor.
        XMLBasedServerRequest request { QString() };
        ADD_FAILURE() << "no exception";
    } catch (const InvalidArgumentException& e) {
        EXPECT_STREQ(e.what(), "String cannot be nil or empty");
    }
    // Before it starts the request is New, so every response reader throws.
    auto request = probe(&recorder);
    expectNotFinished([&] { request->responseString(); });
    expectNotFinished([&] { request->responseData(); });
    expectNotFinished([&] { request->responseStatusCode(); });
    expectNotFinished([&] { request->responseStatusCodeIsOK(); });
    expectNotFinished([&] { request->XMLSuccessValueIsTrue(); });
    // A request that no shared_ptr owns cannot keep itself alive while it runs.
    XMLServerRequest unowned(QStringLiteral("probe"));
    EXPECT_THROW(unowned.startAsync(), InvalidStateException);
}

TEST_F(ServerRequestLifecycle, KeeperMayDropTheRequestInsideTheCallback)
{
    standin->script(probePath, Answer::xml("<r><errormessage>kept</errormessage></r>"));
    auto request = probe(&recorder);
    // The weak_ptr shows when the request is destroyed, without keeping it alive.
    std::weak_ptr<XMLServerRequest> watched = request;
    QString readAfterDrop;
    // Drops the test's last shared_ptr inside the delegate call; the request must stay alive until
    // the call returns, so reading through the raw pointer still works.
    recorder.onCall = [&](ServerRequest*) {
        XMLServerRequest* raw = request.get();
        request.reset();
        EXPECT_FALSE(watched.expired());
        readAfterDrop = raw->XMLErrorMessage();
    };
    // The shared_ptr from lock() lives only for this statement; request still owns the object.
    watched.lock()->startAsync();
    ASSERT_TRUE(recorder.waitForCalls());
    EXPECT_EQ(readAfterDrop, QString("kept"));
    // The request is destroyed once the events after the callback have been processed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(watched.expired());
}

TEST_F(ServerRequestLifecycle, AStartedRequestThatNobodyKeepsStillEnds)
{
    standin->script(probePath, Answer::xml("<r success=\"1\"/>"));
    auto request = probe(&recorder);
    request->startAsync();
    // Lets go of the only outside owner right after starting; the request must keep itself alive
    // until it has reported.
    request.reset();
    ASSERT_TRUE(recorder.waitForCalls());
    EXPECT_TRUE(recorder.calls[0].success);
}

TEST_F(ServerRequestLifecycle, ADestroyedDelegateIsNeverCalled)
{
    standin->hold(probePath);
    auto gone = std::make_unique<RequestRecorder>();
    bool called = false;
    gone->onCall = [&](ServerRequest*) { called = true; };
    auto request = probe(gone.get());
    request->startAsync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return standin->heldCount(probePath) > 0; }, 10000));
    // Destroys the delegate while its answer is still held.
    gone.reset();
    standin->release(probePath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return request->status() != ServerRequest::Loading; }, 10000));
    EXPECT_FALSE(called);
    // With no delegate left to report to, the request still leaves Loading and ends Failed.
    EXPECT_EQ(request->status(), ServerRequest::Failed);
}

TEST_F(ServerRequestLifecycle, AServiceThatSendsNothingForTheTimeOutFailsWithATimeOut)
{
    standin->hold(probePath);
    auto request = probe(&recorder);
    // With the answer held, no byte arrives, so after 0.3 the request fails with Qt's
    // TimeoutError.
    request->setTimeout(0.3);
    request->startAsync();
    ASSERT_TRUE(recorder.waitForCalls());
    EXPECT_FALSE(recorder.calls[0].success);
    EXPECT_EQ(recorder.calls[0].error.domain, ServerRequest::networkErrorDomain());
    EXPECT_EQ(recorder.calls[0].error.code, int(QNetworkReply::TimeoutError));
    EXPECT_FALSE(recorder.calls[0].error.message.isEmpty());
    EXPECT_EQ(request->status(), ServerRequest::Failed);
    // Lets the held answer go so it does not stay pending after the test.
    standin->release(probePath);
}

TEST_F(ServerRequestLifecycle, AnAnswerStillTricklingAtTheDeadlineFailsWithATimeOut)
{
    platform::Settings settings = platform::Settings::current();
    // A limit on the whole answer, as opposed to the time-out for silence set below.
    settings.requestDeadline = 1;
    platform::Settings::replace(settings);
    // Forty seconds of answer at one byte each 50 ms: never silent for the time-out, cut at the deadline.
    standin->script(probePath, Answer::xml("<r success=\"1\">" + QByteArray(800, ' ') + "</r>"));
    standin->trickle(probePath, std::chrono::milliseconds(50));
    auto request = probe(&recorder);
    // Longer than the 50 ms gap between bytes, so this time-out never fires; only the deadline
    // ends the transfer.
    request->setTimeout(0.5);
    request->startAsync();
    ASSERT_TRUE(recorder.waitForCalls());
    EXPECT_FALSE(recorder.calls[0].success);
    EXPECT_EQ(recorder.calls[0].error.domain, ServerRequest::networkErrorDomain());
    EXPECT_EQ(recorder.calls[0].error.code, int(QNetworkReply::TimeoutError));
    EXPECT_EQ(request->status(), ServerRequest::Failed);
    // The cut-off answer is not kept.
    expectNotFinished([&] { request->responseData(); });
}

TEST_F(ServerRequestLifecycle, AnAnswerOfAFewValuesAboveItsSizeLimitIsATransferError)
{
    const QByteArray head = "<r success=\"1\">";
    const QByteArray tail = "</r>";
    // Exactly the XML limit, one byte over it, and one byte over the general answer limit.
    for (const qint64 size : { XMLServerRequest::maximumXMLAnswerSize, XMLServerRequest::maximumXMLAnswerSize + 1,
             ServerRequest::maximumAnswerSize + 1 }) {
        SCOPED_TRACE(size);
        // The head is 15 bytes and the tail 4, so the body is exactly size bytes; a size of 1000
        // would give 981 spaces.
        const QByteArray padding(size - head.size() - tail.size(), ' ');
        standin->script(probePath, Answer::file("text/xml", head + padding + tail));
        RequestRecorder sized;
        auto request = probe(&sized);
        request->startAsync();
        ASSERT_TRUE(sized.waitForCalls());
        // At the limit the answer is accepted and parsed.
        if (size <= XMLServerRequest::maximumXMLAnswerSize) {
            EXPECT_TRUE(sized.calls[0].success);
            EXPECT_TRUE(request->XMLSuccessValueIsTrue());
            continue;
        }
        EXPECT_FALSE(sized.calls[0].success);
        EXPECT_EQ(sized.calls[0].error.domain, ServerRequest::networkErrorDomain());
        // Over either limit the transfer fails with Qt's UnknownContentError, in the network
        // domain.
        EXPECT_EQ(sized.calls[0].error.code, int(QNetworkReply::UnknownContentError));
    }
}
