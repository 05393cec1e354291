#pragma once

#include "server/ServerRequest.h"

// A web page of the service: "/macapp/page/<action>". It is never started; the web page window loads
// its urlRequest(), so the page is asked for with the same POST and common parameters as every request.
class PageServerRequest : public ServerRequest
{
public:
    explicit PageServerRequest(const QString& action);
};
