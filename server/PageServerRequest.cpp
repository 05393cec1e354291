/*
 * Joins the page path and the action; "help" gives "/macapp/page/help".
 */
#include "server/PageServerRequest.h"

PageServerRequest::PageServerRequest(const QString& action)
    : ServerRequest(QStringLiteral("/macapp/page/") + action)
{
}
