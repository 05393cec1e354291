#pragma once

#include "server/SignInXMLRequest.h"

// Signs in with e-mail and password ("login").
class LoginXMLRequest : public SignInXMLRequest
{
public:
    // Both texts are sent exactly as given; a null text leaves its parameter out.
    LoginXMLRequest(const QString& email, const QString& password);
};
