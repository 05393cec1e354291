/*
 * Adds the e-mail and password to the common parameters of the "login" sign-in request.
 */
#include "server/LoginXMLRequest.h"

LoginXMLRequest::LoginXMLRequest(const QString& email, const QString& password)
    : SignInXMLRequest(QStringLiteral("login"))
{
    addRequestParameter(QStringLiteral("email"), email);
    addRequestParameter(QStringLiteral("password"), password);
}
