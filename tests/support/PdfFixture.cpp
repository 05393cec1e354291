#include "tests/support/PdfFixture.h"

#include "tools/standin/PdfWriter.h"

#include <QFile>

PdfFixture::PdfFixture(int pageCount)
{
    const QRectF a5(0, 0, 420, 595);
    standin::PdfWriter writer;
    const auto add = [&](const QRectF& media, const QRectF& crop, int rotation, const QString& word, QPointF at) {
        const int number = writer.addPage(media, crop == media ? std::nullopt : std::optional<QRectF>(crop), rotation);
        const QRectF box = writer.addText(number, at, 14, word);
        writer.addText(number, crop.topLeft() + QPointF(40, 40), 10, QStringLiteral("Side %1").arg(number));
        m_pages.push_back({media, crop, rotation, word, box});
    };
    if (pageCount > 0) {
        for (int i = 1; i <= pageCount; ++i)
            add(a5, a5, 0, QStringLiteral("Ord%1").arg(i), QPointF(60, 500));
    } else {
        add(a5, a5, 0, QStringLiteral("Alfa"), QPointF(60, 500));
        add(QRectF(0, 0, 480, 660), QRectF(30, 40, 420, 595), 0, QStringLiteral("Beta"), QPointF(90, 540));
        add(a5, a5, 90, QStringLiteral("Gamma"), QPointF(60, 500));
        add(a5, a5, 180, QStringLiteral("Delta"), QPointF(60, 500));
        add(a5, a5, 270, QStringLiteral("Epsilon"), QPointF(60, 500));
    }
    writer.addOutlineEntry(QStringLiteral("Begynnelsen"), 1);
    m_bytes = writer.document();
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
