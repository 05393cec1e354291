#pragma once

#include "platform/ui/RunLoopGate.h"
#include "server/ServerRequest.h"

#include <QTest>

#include <functional>
#include <vector>

// A delegate that records what requests tell it, with the request's status and the modal depth at the
// time of each call.
class RequestRecorder : public ServerRequestDelegate
{
public:
    struct Call {
        ServerRequest* request = nullptr;
        bool success = false;
        platform::Error error;
        qint32 status = -1;
        int modalDepth = 0;
    };

    void serverRequestDidFinishLoading(ServerRequest* request) override { record(request, true, {}); }
    void serverRequestDidFailLoadingWithError(ServerRequest* request, const platform::Error& error) override
    {
        record(request, false, error);
    }

    // Spins the event loop until `count` calls have arrived; false when none came within ten seconds
    // (a guard against hanging, not a measure of speed).
    bool waitForCalls(size_t count = 1)
    {
        return QTest::qWaitFor([&] { return calls.size() >= count; }, 10000);
    }

    std::vector<Call> calls;
    // Runs inside each call, after it has been recorded.
    std::function<void(ServerRequest*)> onCall;

private:
    void record(ServerRequest* request, bool success, const platform::Error& error)
    {
        calls.push_back({ request, success, error, request->status(), platform::RunLoopGate::instance().modalDepth() });
        if (onCall)
            onCall(request);
    }
};
