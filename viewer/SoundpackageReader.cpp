#include "viewer/SoundpackageReader.h"

#include "app/Common.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace
{

// Times beyond this many seconds (eleven days) are no place in a recording of speech.
constexpr double latestTime = 1e6;

std::optional<QString> text(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A byte count or offset: a whole number from 0 to the largest 32-bit integer, given as a number or as its
// decimal text; anything else is refused rather than cut or wrapped into range.
std::optional<qint32> byteCount(const QJsonValue& value)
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

// Seconds into a sound file; absent (0) when not a number, not finite, negative or absurdly large.
double seconds(const QJsonValue& value)
{
    double number = 0;
    if (value.isDouble())
        number = value.toDouble();
    else if (value.isString())
        number = PdfContentElement::leadingNumber(value.toString());
    return number >= 0 && number <= latestTime ? number : 0;
}

bool isOne(const QJsonValue& value)
{
    if (value.isString())
        return PdfContentElement::leadingInteger(value.toString()) == 1;
    // A number is taken as an integer: its fraction goes.
    return value.isDouble() && std::trunc(value.toDouble()) == 1;
}

PdfContentElement elementFrom(const QJsonObject& object, int position)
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

SoundpackageSoundFile fileFrom(const QJsonObject& object)
{
    return SoundpackageSoundFile { text(object, QLatin1StringView("id")),
        byteCount(object.value(QLatin1StringView("offset"))), byteCount(object.value(QLatin1StringView("filesize"))) };
}

} // namespace

qint32 SoundpackageReader::indexOffsetFromField(const QByteArray& field)
{
    for (const char byte : field)
        if (static_cast<unsigned char>(byte) > 0x7f)
            return 0;
    return numberFromString(QString::fromLatin1(field)).value_or(0);
}

SoundpackageReader::Result SoundpackageReader::read(QIODevice& package)
{
    const qint64 length = package.size();
    // Too short to hold a header: whatever it is, it is no package.
    if (length < headerLength)
        return { Outcome::NotAPackage, {} };
    if (!package.seek(indexOffsetFieldStart))
        return { Outcome::Unreadable, {} };
    const QByteArray field = package.read(headerLength - indexOffsetFieldStart);
    if (field.size() != headerLength - indexOffsetFieldStart)
        return { Outcome::Unreadable, {} };
    const qint64 indexOffset = indexOffsetFromField(field);
    if (indexOffset < headerLength || indexOffset >= length)
        return { Outcome::NotAPackage, {} };
    const qint64 indexLength = length - indexOffset;
    if (indexLength > maximumIndexLength)
        return { Outcome::NoIndex, {} };
    if (!package.seek(indexOffset))
        return { Outcome::Unreadable, {} };
    QByteArray text = package.read(indexLength);
    if (text.size() != indexLength)
        return { Outcome::Unreadable, {} };
    std::optional<SoundpackageIndex> index = parseIndex(std::move(text));
    if (!index)
        return { Outcome::NoIndex, {} };
    return { Outcome::Loaded, std::move(*index) };
}

std::optional<SoundpackageIndex> SoundpackageReader::parseIndex(QByteArray text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // The text is as large as the index again: it goes before the elements are made.
    text = QByteArray();
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue elements = root.value(QLatin1StringView("pdfContentElements"));
    const QJsonValue files = root.value(QLatin1StringView("files"));
    if (!elements.isArray() || !files.isArray())
        return std::nullopt;

    SoundpackageIndex index;
    const QJsonArray elementArray = elements.toArray();
    index.pdfContentElements.reserve(size_t(elementArray.size()));
    // Entries that are not objects are no elements: the next element is the next object.
    for (const QJsonValue& element : elementArray)
        if (element.isObject())
            index.pdfContentElements.push_back(elementFrom(element.toObject(), int(index.pdfContentElements.size())));
    const QJsonArray fileArray = files.toArray();
    index.files.reserve(size_t(fileArray.size()));
    for (const QJsonValue& file : fileArray)
        if (file.isObject())
            index.files.push_back(fileFrom(file.toObject()));
    return index;
}

std::optional<QByteArray> SoundpackageReader::soundFileData(QIODevice& package, const SoundpackageSoundFile& file)
{
    if (!file.offset || !file.filesize)
        return std::nullopt;
    const qint64 length = package.size();
    if (*file.offset >= length)
        return QByteArray();
    if (!package.seek(*file.offset))
        return std::nullopt;
    const qint64 wanted = std::min<qint64>(*file.filesize, length - *file.offset);
    QByteArray data = package.read(wanted);
    if (data.size() != wanted)
        return std::nullopt;
    return data;
}
