#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace standin
{

// A request as the stand-in received it, for tests to look at.
struct RecordedRequest {
    QByteArray method;
    QString path;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::vector<std::pair<QString, QString>> form; // the decoded body; empty when it is no readable form
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> cookies; // from the Cookie headers, in order

    // The last value of a form field; none when absent.
    std::optional<QString> formValue(const QString& name) const;
    // The first header of that name (case does not count); none when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
    std::optional<QByteArray> cookie(const QByteArray& name) const;
};

} // namespace standin
