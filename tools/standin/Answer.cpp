/*
 * Factory helpers that fill an Answer's status, content type and body; none of them sets a cookie,
 * so callers add setCookie afterwards.
 */
#include "tools/standin/Answer.h"

namespace standin
{

Answer Answer::xml(const QByteArray& document)
{
    return Answer { 200, "text/xml; charset=utf-8", document, {} };
}

Answer Answer::html(const QString& page, int status)
{
    return Answer { status, "text/html; charset=utf-8", page.toUtf8(), {} };
}

Answer Answer::text(int status, const QString& message)
{
    return Answer { status, "text/plain; charset=utf-8", message.toUtf8(), {} };
}

Answer Answer::file(const QByteArray& contentType, const QByteArray& bytes)
{
    return Answer { 200, contentType, bytes, {} };
}

// Content type and body stay empty, for answers that carry only a status.
Answer Answer::withStatus(int status)
{
    return Answer { status, {}, {}, {} };
}

} // namespace standin
