/*
 * Names the Feide sign-in page action under the service's page path.
 */
#include "server/FeideLoginPageRequest.h"

FeideLoginPageRequest::FeideLoginPageRequest()
    : PageServerRequest(QStringLiteral("feide_login"))
{
}
