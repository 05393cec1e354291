#pragma once

#include <QRectF>
#include <QString>

#include <map>
#include <vector>

namespace platform {

// A stretch of a document's text, or a set of found places: rectangles per page in page space, and the
// text they hold.
class PdfSelection {
public:
    bool isEmpty() const { return m_rects.empty(); }
    void addRect(int page, const QRectF& rect);
    // Extends this selection by the other's rectangles and text.
    void addSelection(const PdfSelection& other);
    void setString(const QString& text) { m_string = text; }
    const QString& string() const { return m_string; }
    // The text as a reader reads it aloud (PdfReadingText); empty for found places.
    void setReadingText(const QString& text) { m_readingText = text; }
    const QString& readingText() const { return m_readingText; }

    // The 0-based indexes of the pages with rectangles, in order.
    std::vector<int> pages() const;
    const std::vector<QRectF>& rectsOnPage(int page) const;
    // The smallest rectangle holding the selection's rectangles on the page; empty when it has none there.
    QRectF boundsForPage(int page) const;

    bool operator==(const PdfSelection&) const = default;

private:
    std::map<int, std::vector<QRectF>> m_rects;
    QString m_string;
    QString m_readingText;
};

} // namespace platform
