#pragma once

#include "server/PageServerRequest.h"

// The service's help page ("help").
class HelpPageRequest : public PageServerRequest
{
public:
    HelpPageRequest();
};
