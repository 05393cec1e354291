#include "server/ResetPasswordPageRequest.h"

ResetPasswordPageRequest::ResetPasswordPageRequest()
    : PageServerRequest(QStringLiteral("reset_password"))
{
}
