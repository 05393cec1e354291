/*
 * Builds a test PDF with PdfWriter, one word per page, and records each page's boxes, rotation and
 * the box its word landed in, so that tests can compare positions. The constructor produces the
 * bytes, and path() writes them into a temporary folder on its first call.
 */
#include "tests/support/PdfFixture.h"

#include <QFile>

namespace
{

const QRectF a5(0, 0, 420, 595);
const QPointF wordPlace(60, 500);

} // namespace

PdfFixture::PdfFixture(int pageCount)
{
    // A count of zero or less gives the five fixed pages instead.
    if (pageCount > 0) {
        for (int i = 1; i <= pageCount; ++i)
            addPage(a5, a5, 0, QStringLiteral("Ord%1").arg(i), wordPlace);
    } else {
        addPage(a5, a5, 0, QStringLiteral("Alfa"), wordPlace);
        // The media box is 480 by 660 with an A5 crop offset by 30 and 40; the word moves by the
        // same offset from the plain place, to 90 and 540.
        addPage(QRectF(0, 0, 480, 660), QRectF(30, 40, 420, 595), 0, QStringLiteral("Beta"), QPointF(90, 540));
        addPage(a5, a5, 90, QStringLiteral("Gamma"), wordPlace);
        addPage(a5, a5, 180, QStringLiteral("Delta"), wordPlace);
        addPage(a5, a5, 270, QStringLiteral("Epsilon"), wordPlace);
    }
    m_writer.addOutlineEntry(QStringLiteral("Begynnelsen"), 1);
    m_bytes = m_writer.document();
}

PdfFixture::PdfFixture(const QStringList& lines)
{
    for (const QString& line : lines)
        addPage(a5, a5, 0, line, wordPlace);
    m_bytes = m_writer.document();
}

void PdfFixture::addPage(const QRectF& media, const QRectF& crop, int rotation, const QString& word, QPointF at)
{
    // A crop equal to the media box is left out of the page.
    const int number = m_writer.addPage(media, crop == media ? std::nullopt : std::optional<QRectF>(crop), rotation);
    const QRectF box = m_writer.addText(number, at, 14, word);
    // Each page also gets a smaller line carrying its number, 40 points in from the crop's corner.
    m_writer.addText(number, crop.topLeft() + QPointF(40, 40), 10, QStringLiteral("Side %1").arg(number));
    // The recorded word box is the one the writer reports, not the requested point.
    m_pages.push_back({ media, crop, rotation, word, box });
}

QString PdfFixture::path()
{
    if (m_path.isEmpty()) {
        m_path = m_dir.filePath(QStringLiteral("book.pdf"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(m_bytes);
    }
    return m_path;
}

QByteArray PdfFixture::bytes()
{
    return m_bytes;
}
