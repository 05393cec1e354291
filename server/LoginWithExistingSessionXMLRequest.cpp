#include "server/LoginWithExistingSessionXMLRequest.h"

LoginWithExistingSessionXMLRequest::LoginWithExistingSessionXMLRequest()
    : XMLServerRequest(QStringLiteral("login_with_existing_session"))
{
}

QString LoginWithExistingSessionXMLRequest::getAPIAccessKeyFromResponse()
{
    return XMLElementFromRoot(QStringLiteral("apiaccesskey")).text();
}

QString LoginWithExistingSessionXMLRequest::getUserIDFromResponse()
{
    return XMLElementFromRoot(QStringLiteral("user")).attribute(QStringLiteral("id"));
}

QString LoginWithExistingSessionXMLRequest::getUsernameFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("username"));
}

QString LoginWithExistingSessionXMLRequest::getEmailFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("email"));
}

QString LoginWithExistingSessionXMLRequest::getFullNameFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("fullname"));
}

QString LoginWithExistingSessionXMLRequest::getUserTypeFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("usertype"));
}
