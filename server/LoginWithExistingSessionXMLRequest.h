#pragma once

#include "server/XMLServerRequest.h"

// Signs in the user whom the service knows by the web session cookie of its Feide page
// ("login_with_existing_session"); the cookie travels with the request through the shared cookie store.
class LoginWithExistingSessionXMLRequest : public XMLServerRequest
{
public:
    LoginWithExistingSessionXMLRequest();

    QString getAPIAccessKeyFromResponse();
    // The `id` attribute of the last `user` element, as text.
    QString getUserIDFromResponse();
    QString getUsernameFromResponse();
    QString getEmailFromResponse();
    QString getFullNameFromResponse();
    QString getUserTypeFromResponse();
};
