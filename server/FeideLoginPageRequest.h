#pragma once

#include "server/PageServerRequest.h"

// The service's Feide sign-in page ("feide_login"); the window that shows it watches for the web session
// cookie.
class FeideLoginPageRequest : public PageServerRequest
{
public:
    FeideLoginPageRequest();
};
