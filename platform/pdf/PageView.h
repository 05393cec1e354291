#pragma once

#include "platform/pdf/PageLayout.h"
#include "platform/pdf/PdfSelection.h"
#include "platform/pdf/PdfTextBox.h"

#include <QAbstractScrollArea>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QScrollBar;

namespace platform {

class PdfDocument;
class RenderService;

// A scrolling view of a PDF document: one page at a time or all pages in a column, fitted to the view or
// zoomed in steps, with page navigation, a text selection made with the mouse or set from outside (found
// places), and a hook that subclasses draw into over each page.
//
// Pages are rendered off the main thread (RenderService); painting only reads rendered images, showing
// an older image scaled, or white, until the sharp one arrives. A page the engine cannot give (a damaged file)
// shows a notice in its place (PageNotice). The wheel scrolls; one page at a time it also turns the page at
// either end. Subclasses take the mouse and the keys by overriding the handlers.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using DisplayMode = PageLayout::DisplayMode;
    enum class ScrollStep { Line, Screen };

    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    // The document shown, or none; the view renders it through its own copy of the file.
    void setDocument(std::shared_ptr<PdfDocument> document);
    PdfDocument* document() const { return m_document.get(); }

    DisplayMode displayMode() const { return m_layout.displayMode(); }
    void setDisplayMode(DisplayMode mode);
    bool autoScales() const { return m_layout.autoScales(); }
    void setAutoScales(bool autoScales);
    // The scale in use: pixels per point.
    double scaleFactor() const { return m_layout.scale(); }
    // Turns automatic scaling off.
    void setScaleFactor(double scale);
    bool displaysPageBreaks() const { return m_layout.displaysPageBreaks(); }
    void setDisplaysPageBreaks(bool pageBreaks);

    // The page shown (one page at a time) or the one with most of its height in view; -1 without pages.
    int currentPageIndex() const;
    // Nothing happens for an index outside the document, nor for the current page, which stays where it is
    // scrolled to.
    void goToPage(int index);
    void goToNextPage();
    void goToPreviousPage();
    void goToFirstPage();
    void goToLastPage();
    // The start of the first page and the end of the last, wherever the view is scrolled to.
    void goToStart();
    void goToEnd();
    bool canGoToNextPage() const;
    bool canGoToPreviousPage() const;
    // Scrolls down (forward) or up by a line or by a screen. One page at a time, a page shown down to its end
    // turns to the next page's top, and one shown from its start to the previous page's end, as the wheel does.
    void scrollForward(ScrollStep step);
    void scrollBackward(ScrollStep step);
    // How far a screen's scroll moves the bar: a screen less a line, so that the eye finds its place again in the
    // line last seen, yet at least half a screen.
    static int screenStep(const QScrollBar& bar);
    void zoomIn();
    void zoomOut();
    bool canZoomIn() const;
    bool canZoomOut() const;

    const PdfSelection& currentSelection() const { return m_selection; }
    void setCurrentSelection(const PdfSelection& selection);
    void clearSelection();
    // Puts the selected text on the clipboard; nothing without a selection. Ctrl+C does this, and "Kopier" in
    // the menu a right click on the view shows while there is a selection.
    void copySelection();

    // Between points of the viewport and a page's own space (points, y upward).
    int pageAt(QPointF viewportPoint, bool nearest) const;
    QPointF convertToPage(QPointF viewportPoint, int pageIndex) const;
    QPointF convertFromPage(QPointF pagePoint, int pageIndex) const;

    const PageLayout& layout() const { return m_layout; }
    RenderService* renderService() const { return m_renderService.get(); }

signals:
    // The current page changed; sent from within the change.
    void pageChanged();
    // The scale in use changed: by a zoom, a fit, or a fitted view resized.
    void scaleChanged();

protected:
    // Draws over one page, after its image and the selection, with the painter in the page's crop-box
    // space: points from the lower-left corner of the crop box, y upward. The painter is clipped to the page
    // and to the area being repainted (its clipBoundingRect()): what lies outside need not be drawn.
    virtual void drawPageOverlay(QPainter& painter, int pageIndex);
    // Repaints from the rendered images: nothing is rendered anew.
    void redisplay();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct TextPosition {
        int page = -1;
        int word = -1;
    };

    QPointF scrollOffset() const;
    QRectF visibleArea() const;
    // Applies the change to the layout and lays the pages out again, keeping the same place of the current
    // page at the top of the view.
    void relayout(const std::function<void()>& change = {});
    void updateScrollBars();
    void scrollToPageTop(int index);
    void scrollVertically(bool forward, ScrollStep step);
    // One page at a time: the next page from its top, or the previous one from its end, scrolled across as this
    // one was.
    void turnPage(bool forward);
    // A step in or out for every notch of the wheel, keeping the spot under the pointer where it is.
    void zoomWithWheel(QWheelEvent* event);
    void setCurrentPage(int index);
    void updateCurrentPageFromScroll();
    void scheduleRenderRequests();
    void requestRenders();
    double pixelsPerPoint() const;
    QTransform cropBoxTransform(int pageIndex, const QRectF& target) const;
    // Whether the engine gives the page; one it does not (a damaged file) shows a notice in its place.
    bool pageCanBeShown(int page);
    void setUpCopying();
    const std::vector<PdfTextBox>& wordsOnPage(int page);
    TextPosition textPositionAt(QPointF viewportPoint);
    void selectText(TextPosition from, TextPosition to);

    std::shared_ptr<PdfDocument> m_document;
    std::unique_ptr<RenderService> m_renderService;
    PageLayout m_layout;
    int m_current = -1;
    bool m_scrollingToPage = false;
    bool m_renderRequestsScheduled = false;
    int m_wheelTurn = 0;
    int m_wheelZoom = 0;
    PdfSelection m_selection;
    std::optional<TextPosition> m_selectionAnchor;
    std::map<int, std::vector<PdfTextBox>> m_words;
    std::map<int, bool> m_pageAvailability;
    QAction* m_copyAction = nullptr;
};

} // namespace platform
