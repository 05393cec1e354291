#include "server/LoginXMLRequest.h"

LoginXMLRequest::LoginXMLRequest(const QString& email, const QString& password)
    : XMLServerRequest(QStringLiteral("login"))
{
    addRequestParameter(QStringLiteral("email"), email);
    addRequestParameter(QStringLiteral("password"), password);
}

QString LoginXMLRequest::getAPIAccessKeyFromResponse()
{
    return XMLElementFromRoot(QStringLiteral("apiaccesskey")).text();
}

QString LoginXMLRequest::getUserIDFromResponse()
{
    return XMLElementFromRoot(QStringLiteral("user")).attribute(QStringLiteral("id"));
}

QString LoginXMLRequest::getEmailFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("email"));
}

QString LoginXMLRequest::getFullNameFromResponse()
{
    return textOfChildOfElementFromRoot(QStringLiteral("user"), QStringLiteral("fullname"));
}
