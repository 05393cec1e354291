#pragma once

#include "platform/pdf/PageView.h"
#include "viewer/AnnotationLayer.h"
#include "viewer/PdfContentElement.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class Annotation;
class BookViewerWindowController;

// The viewer window's page view: the book as the window sets it up, with the annotating layer on top. It
// draws each page's annotations and the one being created, turns the primary button into creating,
// selecting, moving and resizing annotations and opening sticky notes, passes other presses on to the text
// selection, turns Delete and the arrow keys into the window's commands, and scrolls a screen with Page Up,
// Page Down, Space and Shift+Space. It keeps no annotation of its own: tools, colours, the selection and the
// per-page annotations belong to the window controller, which it reaches through a back reference that does not
// own it.
//
// Under the annotations it outlines the read-aloud elements of the book's soundtrack while they are shown:
// every element of a page in a light colour, or, while one element is active, that element alone in a
// strong colour. A press on an element's box makes it the active one, which the controller reads aloud.
class ModPDFView : public platform::PageView {
    Q_OBJECT
public:
    // What a drag of the selected annotation changes.
    enum DragMode {
        DragModeMove = 0,
        DragModeBottomLeft = 1,
        DragModeBottomRight = 2,
        DragModeTopLeft = 3,
        DragModeTopRight = 4
    };

    explicit ModPDFView(QWidget* parent = nullptr);

    BookViewerWindowController* bookViewerWindowController() const { return m_bookViewerWindowController; }
    void setBookViewerWindowController(BookViewerWindowController* controller);

    DragMode currentDragMode() const { return m_currentDragMode; }
    // For a move: the press position minus the annotation's first point, page space.
    QPointF clickDelta() const { return m_clickDelta; }
    // The annotation being created: its corners in its page's space, and that page; -1 while none is.
    QPointF annotBeingCreatedPoint1InMediaBox() const { return m_annotBeingCreatedPoint1InMediaBox; }
    QPointF annotBeingCreatedPoint2InMediaBox() const { return m_annotBeingCreatedPoint2InMediaBox; }
    int annotBeingCreatedPage() const { return m_annotBeingCreatedPage; }
    // A drag arrived since the last press.
    bool didMove() const { return m_didMove; }
    // An annotation is being created, moved or resized: the press that began it took one on, and the primary
    // button is down now, as far as the window system says. A release that went elsewhere (to an alert that
    // came up meanwhile) ends it too; selecting text is none.
    bool gestureUnderWay() const;

    using platform::PageView::redisplay;

    // Read-aloud elements: grouped by the page number they give, drawn and pressed only while shown.
    void setupWithPdfContentElements(std::shared_ptr<const std::vector<PdfContentElement>> elements);
    const QHash<QString, std::vector<const PdfContentElement*>>& pdfContentElementsPerPage() const
    {
        return m_pdfContentElementsPerPage;
    }
    bool showContentElements() const { return m_showContentElements; }
    void shouldShowContentElements(bool show);
    const std::optional<QString>& activeContentElementId() const { return m_activeContentElementId; }
    // Makes the element the active one (none: no element is), redraws, and tells the controller, which
    // stops what plays and reads the element aloud.
    void setActiveContentElement(const PdfContentElement* element);
    bool hasActiveContentElement() const { return m_activeContentElementId.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawPageOverlay(QPainter& painter, int pageIndex) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The second press of a double click is a press like the first.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Losing the keyboard or going off the screen ends a gesture: its release may never come.
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // How far inside the crop box annotations stay, in points.
    static constexpr double pageMargin = 5.0;

    // What the press that began the gesture under way took on. Drags and the release act only on that: a
    // press that took nothing on (inside the text selection, beside the pages) leaves the selected annotation
    // where it is.
    enum class Gesture { None, Creating, DraggingSelection, PassedOn };

    // The annotation a press at the page point hits, from the top down. The selected annotation is taken by
    // its handles and its body; the press then begins dragging it and there is nothing more to do.
    Annotation* annotationHitBy(int pageIndex, QPointF pagePoint, bool* selectedTaken);
    // Where an annotation of the type may be placed for a pointer at the page point.
    static QPointF placementClamp(QPointF pagePoint, qint32 type, const QRectF& cropBox);
    // The area of the annotation being created, page space.
    QRectF creationArea() const;
    // Repaints only where the page rectangle's drawing lies: a drag changes little of the page.
    void redisplayPageArea(int pageIndex, const QRectF& pageRect);
    void dragSelectedAnnotation(Annotation* annotation, QPointF viewportPoint);
    // The elements of the page (0-based index), in index order; none when it has none.
    const std::vector<const PdfContentElement*>* contentElementsOnPage(int pageIndex) const;
    void drawContentElements(QPainter& painter, int pageIndex) const;
    // The element a press at the page point activates: of the boxes that hold it, the last in index order.
    const PdfContentElement* contentElementHitBy(int pageIndex, QPointF pagePoint) const;
    void endCreation(QPointF locationInWindow);
    // Ends the gesture under way without its release: what a drag moved stays where it is, as after a release,
    // and an annotation not created yet is not created.
    void abandonGesture();

    QPointer<BookViewerWindowController> m_bookViewerWindowController;
    DragMode m_currentDragMode = DragModeMove;
    QPointF m_clickDelta;
    QPointF m_annotBeingCreatedPoint1InMediaBox;
    QPointF m_annotBeingCreatedPoint2InMediaBox;
    int m_annotBeingCreatedPage = -1;
    bool m_didMove = false;
    Gesture m_gesture = Gesture::None;
    std::shared_ptr<const std::vector<PdfContentElement>> m_pdfContentElements;
    QHash<QString, std::vector<const PdfContentElement*>> m_pdfContentElementsPerPage;
    bool m_showContentElements = false;
    std::optional<QString> m_activeContentElementId;
    // The annotations of the pages shown, each page's drawn at the zoom it is shown at; pages that go out of
    // sight let theirs go.
    std::map<int, AnnotationLayer> m_annotationLayers;
    std::set<int> m_pagesPainted;
};
