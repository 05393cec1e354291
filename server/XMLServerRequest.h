#pragma once

#include "server/XMLBasedServerRequest.h"

// An action of the service answered with an XML document of values: "/macapp/xml/<action>".
class XMLServerRequest : public XMLBasedServerRequest
{
public:
    explicit XMLServerRequest(const QString& action);
};
