#pragma once

#include "viewer/OutlineEntry.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class AltPDFViewDelegate;

namespace platform
{
class AltPdfDocument;
}

// The second engine's view of a book whose first page the page view cannot show: one page at a time,
// rendered at once on the main thread into an image that it hands to its delegate, which shows it. It keeps
// every page index inside the book and tells the delegate when the page shown changes.
//
// A page is rendered when it is asked for and differs from the page last rendered at the current zoom, so
// that the page field's echo of a new page, or a turn past either end, renders nothing again. A page the
// engine cannot draw is told of as such, never left showing the page drawn before.
//
// Until the reader zooms, each page is fitted into the room the delegate's window gives it; zooming then goes
// by steps of 0.5 from there.
class AltPDFView
{
public:
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 4.0;
    static constexpr double zoomStep = 0.5;
    static constexpr double initialZoom = 1.5;

    AltPDFView();
    ~AltPDFView();
    AltPDFView(const AltPDFView&) = delete;
    AltPDFView& operator=(const AltPDFView&) = delete;

    // Renders the page at that index and hands the image to the delegate; a null image when the page cannot
    // be rendered, which the delegate is told instead.
    QImage repForPageIndex(qint32 index);
    // Opens the book file; a file the engine cannot open, or one without pages, leaves the view without pages.
    void loadPath(const QString& path);
    void unload();
    // To the next step of 0.5 above or below the zoom in use, within the limits; the page is no longer fitted.
    void zoomIn();
    void zoomOut();
    // The room for the page, in pixels. While the page is fitted, a change renders the page shown again at
    // the zoom that fits it; with no room given, pages show at the initial zoom.
    void setAvailableSize(QSize pixels);
    bool fitsPage() const { return m_fitsPage; }
    // Shows the page at that index, brought inside the book; nothing without pages.
    void gotoPageIndex(qint32 index);
    void gotoNextPage();
    void gotoPrevPage();
    qint32 getCurrentPageIndex() const { return m_currentPageIndex; }
    // The top level of the book's outline; empty when it has none or it cannot be read.
    std::vector<OutlineEntry> outlineDicts() const;

    platform::AltPdfDocument* doc() const { return m_doc.get(); }
    qint32 currentPageIndex() const { return m_currentPageIndex; }
    qint32 pageCount() const { return m_pageCount; }
    double zoomFactor() const { return m_zoomFactor; }
    AltPDFViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AltPDFViewDelegate* delegate) { m_delegate = delegate; }

private:
    void setZoomFactor(double zoomFactor);
    // The page's size in points, or for a page that cannot be read the size it is given in its place.
    QSizeF shownPageSize(qint32 index) const;
    // The zoom that fits the page into the room, within the limits; the zoom in use while the view has no room.
    double fittedZoom(qint32 index) const;

    std::unique_ptr<platform::AltPdfDocument> m_doc;
    qint32 m_currentPageIndex = 0;
    qint32 m_pageCount = 0;
    double m_zoomFactor = initialZoom;
    bool m_fitsPage = true;
    QSize m_availableSize;
    AltPDFViewDelegate* m_delegate = nullptr;
    // The page last rendered at the current zoom, and the page the delegate was last told of: none (-1) at
    // first, so that the first page shown is rendered and told of, page 1 included.
    qint32 m_renderedIndex = -1;
    qint32 m_reportedIndex = -1;
};
