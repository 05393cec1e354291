/*
 * Assembles a soundtrack package in one pass: a zeroed 512-byte header starting with a magic line,
 * then each file's MP3 bytes appended in order, then a compact JSON index of elements and files.
 * Each file's offset is read from the package size just before its bytes go in. The header's
 * offset field is filled only after all MP3 data is in, so it points at the first byte of the
 * index.
 */
#include "tools/standin/SoundtrackPackage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace standin
{

namespace
{

    // Fixed notation with two decimals, rounded: 12.345 gives "12.35" and 3 gives "3.00".
    QString decimal(double value)
    {
        return QString::number(value, 'f', 2);
    }

} // namespace

QString SoundtrackPackage::boxString(const QRectF& box)
{
    // normalized() turns negative widths and heights around, so QRectF(10, 20, -4, 5) becomes x 6
    // to 10 and y 20 to 25, giving "6.00 20.00 10.00 25.00".
    const QRectF normal = box.normalized();
    return decimal(normal.left()) + u' ' + decimal(normal.top()) + u' ' + decimal(normal.right()) + u' '
        + decimal(normal.bottom());
}

QByteArray SoundtrackPackage::build(
    const std::vector<SoundtrackElement>& elements, const std::vector<SoundtrackFile>& files)
{
    // The magic line is shorter than 32 bytes, so leftJustified pads it with NULs and the rest of
    // the header stays zero.
    QByteArray package(headerSize, '\0');
    package.replace(0, 32, QByteArray("LESORA SOUNDTRACK PACKAGE 1\n").leftJustified(32, '\0'));

    QJsonArray fileEntries;
    // Offsets count from the start of the package: the first file sits at 512, and after a
    // 1000-byte file the next one starts at 1512.
    for (const SoundtrackFile& file : files) {
        fileEntries.append(QJsonObject {
            { QStringLiteral("id"), file.id },
            { QStringLiteral("offset"), qint64(package.size()) },
            { QStringLiteral("filesize"), qint64(file.mp3.size()) },
        });
        package += file.mp3;
    }

    QJsonArray elementEntries;
    for (const SoundtrackElement& element : elements) {
        QJsonArray boxes;
        for (const QRectF& box : element.boxes)
            boxes.append(boxString(box));
        // pageNumber goes out as a string and gaplessToFollow as the number 0 or 1.
        elementEntries.append(QJsonObject {
            { QStringLiteral("id"), element.id },
            { QStringLiteral("pageNumber"), QString::number(element.pageNumber) },
            { QStringLiteral("boxes"), boxes },
            { QStringLiteral("soundFileId"), element.soundFileId },
            { QStringLiteral("soundFileBegin"), element.begin },
            { QStringLiteral("soundFileEnd"), element.end },
            { QStringLiteral("gaplessToFollow"), element.gaplessToFollow ? 1 : 0 },
        });
    }

    // Zero-padded to fill the field, so that any reader of decimal numbers takes it whole.
    const QByteArray indexOffset = QByteArray::number(package.size());
    package.replace(offsetFieldStart, headerSize - offsetFieldStart,
        indexOffset.rightJustified(headerSize - offsetFieldStart, '0'));

    // The index has no length field and runs to the end of the package, so a reader takes
    // everything from the header's offset onward.
    const QJsonObject index {
        { QStringLiteral("pdfContentElements"), elementEntries },
        { QStringLiteral("files"), fileEntries },
    };
    package += QJsonDocument(index).toJson(QJsonDocument::Compact);
    return package;
}

} // namespace standin
