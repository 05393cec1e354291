#pragma once

#include "platform/pdf/PdfSelection.h"

#include <QString>

#include <vector>

// One row of the search results: a page with at least one hit.
class SearchResultItem {
public:
    qint32 pageNumber() const { return m_pageNumber; }
    void setPageNumber(qint32 pageNumber) { m_pageNumber = pageNumber; }
    qint32 numberOfResults() const { return m_numberOfResults; }
    void setNumberOfResults(qint32 numberOfResults) { m_numberOfResults = numberOfResults; }
    // The page's hits in the order found.
    const std::vector<platform::PdfSelection>& selections() const { return m_selections; }
    void setSelections(std::vector<platform::PdfSelection> selections) { m_selections = std::move(selections); }

    QString pageNumberString() const;
    QString numberOfResultsString() const;

private:
    // 1-based.
    qint32 m_pageNumber = 0;
    qint32 m_numberOfResults = 0;
    std::vector<platform::PdfSelection> m_selections;
};
