// The soundtrack index read through a QJsonDocument tree, as the reader did before it read the text in one
// streaming pass: the reference that the streaming reader must agree with.
#pragma once

#include "app/Common.h"
#include "tests/viewer/JsonGrammar.h"
#include "viewer/SoundpackageReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <utility>

namespace soundpackage_index_tree
{

inline std::optional<QString> text(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

inline std::optional<qint32> byteCount(const QJsonValue& value)
{
    if (value.isString()) {
        const std::optional<qint32> number = numberFromString(value.toString());
        return number && *number >= 0 ? number : std::nullopt;
    }
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= std::numeric_limits<qint32>::max()) || std::trunc(number) != number)
        return std::nullopt;
    return qint32(number);
}

inline double seconds(const QJsonValue& value)
{
    double number = 0;
    if (value.isDouble())
        number = value.toDouble();
    else if (value.isString())
        number = PdfContentElement::leadingNumber(value.toString());
    return number >= 0 && number <= 1e6 ? number : 0;
}

inline bool isOne(const QJsonValue& value)
{
    if (value.isString())
        return PdfContentElement::leadingInteger(value.toString()) == 1;
    return value.isDouble() && std::trunc(value.toDouble()) == 1;
}

inline PdfContentElement elementFrom(const QJsonObject& object, int position)
{
    PdfContentElement element;
    element.position = position;
    element.id = text(object, QLatin1StringView("id"));
    element.pageNumber = text(object, QLatin1StringView("pageNumber"));
    const QJsonValue boxes = object.value(QLatin1StringView("boxes"));
    if (boxes.isArray()) {
        const QJsonArray boxStrings = boxes.toArray();
        element.boxes.reserve(size_t(boxStrings.size()));
        for (const QJsonValue& box : boxStrings)
            element.boxes.push_back(box.isString() ? PdfContentElement::boxStringToCGRect(box.toString()) : QRectF());
    }
    element.soundFileId = text(object, QLatin1StringView("soundFileId"));
    element.soundFileBegin = seconds(object.value(QLatin1StringView("soundFileBegin")));
    element.soundFileEnd = seconds(object.value(QLatin1StringView("soundFileEnd")));
    element.gaplessToFollow = isOne(object.value(QLatin1StringView("gaplessToFollow")));
    return element;
}

// What the records of the two arrays take, as the streaming reader counts it before it makes them: every
// entry at the size of its record, every entry of an element's boxes array at the size of a box.
inline qint64 recordBytes(const QJsonArray& elements, const QJsonArray& files)
{
    qint64 bytes = elements.size() * SoundpackageReader::elementRecordBytes
        + files.size() * SoundpackageReader::soundFileRecordBytes;
    for (const QJsonValue& element : elements)
        bytes += element.toObject().value(QLatin1StringView("boxes")).toArray().size()
            * SoundpackageReader::boxRecordBytes;
    return bytes;
}

// As the reader did it: the text goes once the tree is built, before the elements are made. An index whose
// records would take more than the streaming reader's budget for a text of that length is refused as it
// refuses it. Where an array is given twice the tree holds only the last, so that an earlier one past the
// budget, which the streaming reader refuses as it reads it, goes unseen here: no text of the tests comes
// near the budget that way. Nor does a tree know where in the text its records stand, which the streaming
// reader weighs against what it makes as it goes: no text of up to 64 KiB comes near that bound.
inline std::optional<SoundpackageIndex> read(QByteArray json, qint64 textLength)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    json = QByteArray();
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue elements = root.value(QLatin1StringView("pdfContentElements"));
    const QJsonValue files = root.value(QLatin1StringView("files"));
    if (!elements.isArray() || !files.isArray())
        return std::nullopt;
    const QJsonArray elementArray = elements.toArray();
    const QJsonArray fileArray = files.toArray();
    if (recordBytes(elementArray, fileArray) > SoundpackageReader::recordBudget(textLength))
        return std::nullopt;
    SoundpackageIndex index;
    index.pdfContentElements.reserve(size_t(elementArray.size()));
    for (const QJsonValue& element : elementArray)
        if (element.isObject())
            index.pdfContentElements.push_back(elementFrom(element.toObject(), int(index.pdfContentElements.size())));
    index.files.reserve(size_t(fileArray.size()));
    for (const QJsonValue& file : fileArray)
        if (file.isObject()) {
            const QJsonObject object = file.toObject();
            index.files.push_back(
                { text(object, QLatin1StringView("id")), byteCount(object.value(QLatin1StringView("offset"))),
                    byteCount(object.value(QLatin1StringView("filesize"))) });
        }
    return index;
}

// What the streaming reader must read: nothing where the text is no JSON, else what the tree reader reads.
// The tree reader drops U+FEFF written as itself at the start of a text or a name, taking it for a byte order
// mark, and keeps it written as an escape, as the streaming reader keeps it either way: it is given the
// character as an escape, so that it reads the text the index holds.
inline std::optional<SoundpackageIndex> readAsJson(const QByteArray& text)
{
    if (!JsonGrammar::accepts(text))
        return std::nullopt;
    const qsizetype start = text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    return read(text.left(start) + text.mid(start).replace("\xef\xbb\xbf", "\\ufeff"), text.size());
}

inline std::optional<SoundpackageIndex> read(QByteArray json)
{
    const qint64 length = json.size();
    return read(std::move(json), length);
}

// One line per element and sound file with every member as read, for comparing what two readers found.
inline QString describe(const std::optional<SoundpackageIndex>& index)
{
    if (!index)
        return QStringLiteral("refused\n");
    const auto shown = [](const std::optional<QString>& text) {
        if (!text)
            return QStringLiteral("-");
        QString out = QStringLiteral("\"");
        for (const QChar c : *text)
            out += c.unicode() >= 0x20 && c.unicode() < 0x7f
                ? QString(c)
                : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        return out + QLatin1Char('"');
    };
    // A zero is a zero whatever its sign.
    const auto number = [](double value) { return QString::number(value + 0.0, 'g', 17); };
    QString out;
    for (const PdfContentElement& element : index->pdfContentElements) {
        out += QStringLiteral("E%1 id=%2 page=%3 sound=%4 %5-%6 gapless=%7 boxes=")
                   .arg(element.position)
                   .arg(shown(element.id), shown(element.pageNumber), shown(element.soundFileId),
                       number(element.soundFileBegin), number(element.soundFileEnd))
                   .arg(element.gaplessToFollow);
        for (const QRectF& box : element.boxes)
            out += QStringLiteral("[%1 %2 %3 %4]")
                       .arg(number(box.x()), number(box.y()), number(box.width()), number(box.height()));
        out += QLatin1Char('\n');
    }
    const auto count
        = [](std::optional<qint32> value) { return value ? QString::number(*value) : QStringLiteral("-"); };
    for (const SoundpackageSoundFile& file : index->files)
        out += QStringLiteral("F id=%1 offset=%2 size=%3\n")
                   .arg(shown(file.id), count(file.offset), count(file.filesize));
    return out;
}

} // namespace soundpackage_index_tree
