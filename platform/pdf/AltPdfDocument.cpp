/*
 * Opens a file with Qt PDF and answers page counts, sizes and images from it, with every page
 * query going through pageSize so that an unreadable page reads as empty. render scales the page's
 * whole points to pixels and draws the engine's transparent output onto white. The outline is read
 * again from the path kept at open, not from the loaded document.
 */
#include "platform/pdf/AltPdfDocument.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <cmath>

namespace platform
{

std::unique_ptr<AltPdfDocument> AltPdfDocument::open(const QString& path)
{
    auto document = std::make_unique<QPdfDocument>();
    // A file that loads but holds no pages is refused too, so every document made here has at
    // least one page.
    if (document->load(path) != QPdfDocument::Error::None || document->pageCount() <= 0)
        return nullptr;
    return std::unique_ptr<AltPdfDocument>(new AltPdfDocument(path, std::move(document)));
}

AltPdfDocument::AltPdfDocument(QString path, std::unique_ptr<QPdfDocument> document)
    : m_path(std::move(path))
    , m_document(std::move(document))
{
}

AltPdfDocument::~AltPdfDocument() = default;

int AltPdfDocument::pageCount() const
{
    return m_document->pageCount();
}

bool AltPdfDocument::hasPage(int index) const
{
    // An unreadable page gives an empty size from pageSize, which fails here.
    return !pageSize(index).isEmpty();
}

QSizeF AltPdfDocument::pageSize(int index) const
{
    const QSizeF size = m_document->pagePointSize(index);
    return size.isValid() ? size : QSizeF();
}

QImage AltPdfDocument::render(int index, double pixelsPerPoint) const
{
    const QSizeF points = pageSize(index);
    // In floating point first: a page of absurd size must not overflow the pixel count.
    const double width = std::trunc(std::trunc(points.width()) * pixelsPerPoint);
    const double height = std::trunc(std::trunc(points.height()) * pixelsPerPoint);
    // The negated form also rejects a NaN size, since every comparison with NaN is false. Example:
    // a 595.3 by 841.9 point page at 2.0 gives 1190 by 1682 pixels.
    if (!(width >= 1 && height >= 1 && width <= maximumImageSide && height <= maximumImageSide))
        return {};
    const QSize pixels { int(width), int(height) };
    // No render flags: the page's annotations (links, highlights, form fields) are not drawn.
    const QImage page = m_document->render(index, pixels, QPdfDocumentRenderOptions());
    if (page.isNull())
        return {};
    // The engine leaves the paper transparent.
    QImage image(pixels, QImage::Format_RGB32);
    // A canvas that cannot be allocated comes back null and is returned as such.
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    return image;
}

std::vector<AltPdfOutlineEntry> AltPdfDocument::outline() const
{
    // The helper opens the file anew by its path; the loaded document is not used.
    return AltPdfOutline::read(m_path);
}

} // namespace platform
