/*
 * Keeps rectangles per page in an ordered map, and joins selections by appending rectangles page
 * by page and joining their texts.
 */
#include "platform/pdf/PdfSelection.h"

namespace platform {

void PdfSelection::addRect(int page, const QRectF& rect)
{
    m_rects[page].push_back(rect);
}

void PdfSelection::addSelection(const PdfSelection& other)
{
    for (const auto& [page, rects] : other.m_rects)
        m_rects[page].insert(m_rects[page].end(), rects.begin(), rects.end());
    // Texts are joined with a line break, or taken as they are when one side is empty.
    if (!other.m_string.isEmpty())
        m_string = m_string.isEmpty() ? other.m_string : m_string + QLatin1Char('\n') + other.m_string;
    if (!other.m_readingText.isEmpty())
        m_readingText
            = m_readingText.isEmpty() ? other.m_readingText : m_readingText + QLatin1Char(' ') + other.m_readingText;
}

std::vector<int> PdfSelection::pages() const
{
    std::vector<int> result;
    for (const auto& entry : m_rects)
        result.push_back(entry.first);
    return result;
}

const std::vector<QRectF>& PdfSelection::rectsOnPage(int page) const
{
    // A page without rectangles gets one shared empty list, so the returned reference stays valid.
    static const std::vector<QRectF> none;
    const auto found = m_rects.find(page);
    return found == m_rects.end() ? none : found->second;
}

QRectF PdfSelection::boundsForPage(int page) const
{
    QRectF bounds;
    // The first rectangle is taken as it is, because uniting with the null start could stretch the
    // bounds to the origin.
    for (const QRectF& rect : rectsOnPage(page))
        bounds = bounds.isNull() ? rect : bounds.united(rect);
    return bounds;
}

} // namespace platform
