#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace standin
{

// A small writer of PDF documents: pages with lines of Helvetica text (WinAnsi encoding; a character
// outside it is written as "?"; a soft hyphen is drawn as a hyphen and read back as a soft hyphen), an optional crop box per page, an outline with destinations, document
// information and a cross-reference table. Coordinates are page space: points, y upward.
class PdfWriter
{
public:
    // Adds a page, turned clockwise by `rotation` degrees when shown; returns its 1-based number.
    int addPage(const QRectF& mediaBox, const std::optional<QRectF>& cropBox = std::nullopt, int rotation = 0);

    // Writes one line whose baseline starts at `origin`; returns the box that the line covers.
    QRectF addText(int pageNumber, QPointF origin, double fontSize, const QString& text);

    // Adds an outline entry that opens its page at the top of the visible area; returns an index that
    // later entries can name as their parent.
    int addOutlineEntry(const QString& title, int pageNumber, std::optional<int> parent = std::nullopt);

    void setInfo(const QString& title, const QString& author);

    int pageCount() const { return int(m_pages.size()); }

    QByteArray document() const;

    // The width of a line of Helvetica at that size, from the font's standard metrics.
    static double textWidth(const QString& text, double fontSize);

private:
    struct Page {
        QRectF mediaBox;
        std::optional<QRectF> cropBox;
        int rotation = 0;
        QByteArray content;
    };
    struct OutlineEntry {
        QString title;
        int pageNumber = 1;
        std::optional<int> parent;
    };

    std::vector<Page> m_pages;
    std::vector<OutlineEntry> m_outline;
    QString m_title;
    QString m_author;
};

} // namespace standin
