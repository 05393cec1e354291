#pragma once

#include "platform/Error.h"

#include <memory>

class ServerRequest;

// Receives the outcome of a request, on the main thread. A request holds its delegate without owning
// it and never calls a delegate that has been destroyed. A delegate that its owner drops inside one of
// these calls must be released with deferred deletion (platform::WindowController::release,
// QObject::deleteLater), which keeps it alive until the call has returned.
class ServerRequestDelegate
{
public:
    virtual void serverRequestDidFinishLoading(ServerRequest* request) = 0;
    virtual void serverRequestDidFailLoadingWithError(ServerRequest* request, const platform::Error& error) = 0;

protected:
    ServerRequestDelegate() = default;
    // A copy is a different delegate: it gets a life of its own.
    ServerRequestDelegate(const ServerRequestDelegate&) { }
    ServerRequestDelegate& operator=(const ServerRequestDelegate&) { return *this; }
    virtual ~ServerRequestDelegate() = default;

private:
    friend class ServerRequest;
    // Expires with the delegate, so that requests can tell whether it is still there.
    std::shared_ptr<const bool> m_life = std::make_shared<const bool>(true);
};
