#pragma once

#include "server/PageServerRequest.h"

// The service's page for opening an account ("register_user").
class RegisterUserPageRequest : public PageServerRequest
{
public:
    RegisterUserPageRequest();
};
