/*
 * Names the help page action under the service's page path.
 */
#include "server/HelpPageRequest.h"

HelpPageRequest::HelpPageRequest()
    : PageServerRequest(QStringLiteral("help"))
{
}
