#pragma once

#include "server/SignInXMLRequest.h"

// Signs in the user whom the service knows by the web session cookie of its Feide page
// ("login_with_existing_session"); the cookie travels with the request through the shared cookie store.
class LoginWithExistingSessionXMLRequest : public SignInXMLRequest
{
public:
    LoginWithExistingSessionXMLRequest();

    QString getUsernameFromResponse();
    QString getUserTypeFromResponse();
};
