/*
 * Finds form fields, headers and cookies of a recorded request by a linear search over its stored
 * pairs.
 */
#include "tools/standin/RecordedRequest.h"

namespace standin
{

std::optional<QString> RecordedRequest::formValue(const QString& name) const
{
    // Searching from the end makes the last field of a repeated name win.
    for (auto it = form.rbegin(); it != form.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return std::nullopt;
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [headerName, value] : headers) {
        // Header names match without regard to case, and the first one found wins.
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<QByteArray> RecordedRequest::cookie(const QByteArray& name) const
{
    for (const auto& [cookieName, value] : cookies) {
        // Cookie names match exactly, case included; the first one found wins.
        if (cookieName == name)
            return value;
    }
    return std::nullopt;
}

} // namespace standin
