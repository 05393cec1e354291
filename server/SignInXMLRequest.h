#pragma once

#include "server/XMLServerRequest.h"

// What both sign-in answers tell of the user who signed in.
class SignInXMLRequest : public XMLServerRequest
{
public:
    using XMLServerRequest::XMLServerRequest;

    QString getAPIAccessKeyFromResponse();
    // The `id` attribute of the last `user` element, as text.
    QString getUserIDFromResponse();
    QString getEmailFromResponse();
    QString getFullNameFromResponse();
};
