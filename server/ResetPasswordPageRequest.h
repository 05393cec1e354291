#pragma once

#include "server/PageServerRequest.h"

// The service's page for resetting a password ("reset_password").
class ResetPasswordPageRequest : public PageServerRequest
{
public:
    ResetPasswordPageRequest();
};
