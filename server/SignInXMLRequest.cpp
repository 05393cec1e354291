/*
 * Reads the signed-in user's API access key, user id, email and full name out of the sign-in
 * answer, each through the XML readers it inherits from XMLServerRequest.
 */
#include "server/SignInXMLRequest.h"

QString SignInXMLRequest::getAPIAccessKeyFromResponse()
{
    return XMLElementFromRoot(QStringLiteral("apiaccesskey")).text();
}

QString SignInXMLRequest::getUserIDFromResponse()
{
    return XMLElementFromRoot(QStringLiteral("user")).attribute(QStringLiteral("id"));
}

QString SignInXMLRequest::getEmailFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("email"));
}

QString SignInXMLRequest::getFullNameFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("fullname"));
}
