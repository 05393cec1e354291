#pragma once

#include "server/XMLServerRequest.h"

// Signs in with e-mail and password ("login").
class LoginXMLRequest : public XMLServerRequest
{
public:
    // Both texts are sent exactly as given; a null text leaves its parameter out.
    LoginXMLRequest(const QString& email, const QString& password);

    QString getAPIAccessKeyFromResponse();
    // The `id` attribute of the last `user` element, as text.
    QString getUserIDFromResponse();
    QString getEmailFromResponse();
    QString getFullNameFromResponse();
};
