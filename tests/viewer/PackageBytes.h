#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Soundtrack packages written byte by byte, good ones and broken ones: a 512-byte header whose bytes 256 to
// 511 hold the field given, then the body.
namespace package_bytes
{

constexpr int headerLength = 512;

inline QByteArray withField(const QByteArray& field, const QByteArray& body)
{
    QByteArray header(headerLength, '\0');
    header.replace(256, field.size(), field);
    return header.left(headerLength) + body;
}

// The sound data right after the header, the index after it, and the header naming the index.
inline QByteArray withIndex(const QByteArray& index, const QByteArray& soundData = {})
{
    return withField(QByteArray::number(headerLength + soundData.size()), soundData + index);
}

inline QByteArray indexJson(const QJsonArray& elements, const QJsonArray& files)
{
    return QJsonDocument(QJsonObject { { "pdfContentElements", elements }, { "files", files } }).toJson();
}

} // namespace package_bytes
