#pragma once

#include "platform/pdf/AltPdfOutline.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPdfDocument;

namespace platform
{

// A PDF file opened by the second engine (Qt PDF), which shares nothing with the page engine of PdfDocument:
// a file whose pages that engine cannot give may still open here. Main thread only.
class AltPdfDocument
{
public:
    // No page image is made wider or taller than this: larger ones would take gigabytes.
    static constexpr int maximumImageSide = 16384;

    // None when the engine cannot open the file (or it is locked with a password) or finds no pages in it.
    static std::unique_ptr<AltPdfDocument> open(const QString& path);
    ~AltPdfDocument();
    AltPdfDocument(const AltPdfDocument&) = delete;
    AltPdfDocument& operator=(const AltPdfDocument&) = delete;

    int pageCount() const;
    // Whether the page can be read: a file cut short may count pages that are not in it.
    bool hasPage(int index) const;
    // In points, as the page is shown: turned by its rotation. Empty when the page cannot be read.
    QSizeF pageSize(int index) const;
    // The page's visible area, turned as shown, on opaque white and without its annotations. Its size in
    // pixels is the page's size in whole points times `pixelsPerPoint`, truncated. A null image when the page
    // cannot be read or rendered, or when that size is empty or exceeds `maximumImageSide`.
    QImage render(int index, double pixelsPerPoint) const;
    // The top level of the outline, titles whole; read in a helper process (see AltPdfOutline).
    std::vector<AltPdfOutlineEntry> outline() const;

private:
    AltPdfDocument(QString path, std::unique_ptr<QPdfDocument> document);

    QString m_path;
    std::unique_ptr<QPdfDocument> m_document;
};

} // namespace platform
