/*
 * Signs in through the existing web session and reads the username and the user type as the texts
 * of children of the answer's user element.
 */
#include "server/LoginWithExistingSessionXMLRequest.h"

LoginWithExistingSessionXMLRequest::LoginWithExistingSessionXMLRequest()
    : SignInXMLRequest(QStringLiteral("login_with_existing_session"))
{
}

QString LoginWithExistingSessionXMLRequest::getUsernameFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("username"));
}

QString LoginWithExistingSessionXMLRequest::getUserTypeFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("usertype"));
}
