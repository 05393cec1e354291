/*
 * Passes only the action name to the XML request base.
 */
#include "server/LogoutXMLRequest.h"

LogoutXMLRequest::LogoutXMLRequest()
    : XMLServerRequest(QStringLiteral("logout"))
{
}
