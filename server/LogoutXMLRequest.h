#pragma once

#include "server/XMLServerRequest.h"

// Ends the access key at the service ("logout"). Built while the user is still signed in, so that it
// carries the user's id, key and check values; its answer and any failure are not looked at.
class LogoutXMLRequest : public XMLServerRequest
{
public:
    LogoutXMLRequest();
};
