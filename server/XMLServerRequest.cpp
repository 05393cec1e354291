/*
 * Turns an action name into its path, as "status" into "/macapp/xml/status".
 */
#include "server/XMLServerRequest.h"

XMLServerRequest::XMLServerRequest(const QString& action)
    : XMLBasedServerRequest(QStringLiteral("/macapp/xml/") + action)
{
}
