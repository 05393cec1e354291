#pragma once

#include <QByteArray>
#include <QString>

namespace standin
{

// One HTTP answer of the stand-in: what the sample service computes, or what a test scripts for a path.
struct Answer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QByteArray setCookie; // the whole value of a Set-Cookie header; empty: none

    static Answer xml(const QByteArray& document);
    static Answer html(const QString& page, int status = 200);
    static Answer text(int status, const QString& message);
    static Answer file(const QByteArray& contentType, const QByteArray& bytes);
    static Answer withStatus(int status);
};

} // namespace standin
