#include "server/RegisterUserPageRequest.h"

RegisterUserPageRequest::RegisterUserPageRequest()
    : PageServerRequest(QStringLiteral("register_user"))
{
}
