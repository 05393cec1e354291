#pragma once

#include "tools/standin/PdfWriter.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

// A small PDF written for one test, with a word on every page at a known place in page space: a plain
// page, a page whose crop box is offset inside a larger media box, and pages turned by 90, 180 and 270
// degrees. Pages may be added before the file is written.
class PdfFixture
{
public:
    struct Page {
        QRectF mediaBox;
        QRectF cropBox;
        int rotation = 0;
        QString word;
        // Where the word's line lies, page space.
        QRectF wordBox;
    };

    // The five pages above, or `pageCount` plain pages of text when it is given.
    explicit PdfFixture(int pageCount = 0);
    // One plain page per line, the line where the plain pages have their word.
    explicit PdfFixture(const QStringList& lines);

    const std::vector<Page>& pages() const { return m_pages; }
    // The file, written on first use.
    QString path();
    QByteArray bytes();

private:
    void addPage(const QRectF& media, const QRectF& crop, int rotation, const QString& word, QPointF at);

    standin::PdfWriter m_writer;
    QTemporaryDir m_dir;
    std::vector<Page> m_pages;
    QByteArray m_bytes;
    QString m_path;
};
