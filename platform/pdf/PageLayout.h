#pragma once

#include "platform/pdf/PdfPageGeometry.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace platform {

// Where the pages of a document lie in a page view, with no widget: pure geometry that tests drive alone.
//
// Document coordinates are the scrolled area of the view in device-independent pixels, origin at its
// top-left corner. The scale is pixels per point. One page at a time (the current page) or all pages in
// one column; with automatic scaling the page fits the view (one page at a time) or the column fits the
// view's width (all pages).
class PageLayout {
public:
    enum DisplayMode { SinglePage = 0, SinglePageContinuous = 1 };

    // Zoom steps: the scale moves along this table (fractions of 72 pixels per inch), within its ends.
    static const std::vector<double>& zoomSteps();
    static double minimumScale() { return zoomSteps().front(); }
    static double maximumScale() { return zoomSteps().back(); }

    void setPages(std::vector<PdfPageGeometry> pages);
    int pageCount() const { return int(m_pages.size()); }
    const PdfPageGeometry& page(int index) const { return m_pages.at(size_t(index)); }

    DisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(DisplayMode mode);
    bool autoScales() const { return m_autoScales; }
    void setAutoScales(bool autoScales);
    // The scale used while automatic scaling is off; kept within the zoom steps' ends.
    void setScaleFactor(double scale);
    // Space between the pages and around the column: none when page breaks are not shown.
    bool displaysPageBreaks() const { return m_pageBreaks; }
    void setDisplaysPageBreaks(bool pageBreaks);
    QSizeF viewportSize() const { return m_viewport; }
    void setViewportSize(QSizeF size);
    // The page laid out when one page is shown at a time.
    int currentPage() const { return m_current; }
    void setCurrentPage(int index);

    double scale() const;
    double nextZoomInScale() const;
    double nextZoomOutScale() const;

    QSizeF documentSize() const;
    // Empty for a page that is not laid out (one page at a time: every page but the current one).
    QRectF pageRect(int index) const;
    bool isLaidOut(int index) const;
    // The laid-out pages that meet the area, in page order.
    std::vector<int> pagesIn(const QRectF& area) const;
    // The page under the point; with `nearest`, beside the pages the closest laid-out page. -1 for none.
    int pageAt(QPointF point, bool nearest) const;
    // Of the pages meeting the area, the one with most of its height in it (the first on a tie); -1 for none.
    int mostVisiblePage(const QRectF& area) const;

    // Between document coordinates and a page's own space (points, y upward); beside the page too.
    QPointF toPage(QPointF point, int index) const;
    QPointF fromPage(QPointF pagePoint, int index) const;

private:
    double margin() const;
    double gap() const;
    double widestPage() const;
    // The tops of the pages in the column, computed once per change of the inputs.
    const std::vector<double>& columnTops() const;

    std::vector<PdfPageGeometry> m_pages;
    DisplayMode m_displayMode = SinglePage;
    bool m_autoScales = true;
    double m_scale = 1.0;
    bool m_pageBreaks = true;
    QSizeF m_viewport;
    int m_current = 0;
    mutable std::vector<double> m_tops;
    mutable double m_widest = -1;
};

} // namespace platform
