#pragma once

#include "tests/viewer/ViewerFixture.h"

#include <QEvent>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <vector>

class Annotation;
class ColorPanelViewController;
class ModPDFView;
class QPlainTextEdit;

// The annotating page view on page 4 of the mountain book, whose crop box (30, 40, 420, 595) lies inside a
// larger media box, driven by mouse events at points of the page's own space.
class AnnotationFixture : public ViewerFixture {
protected:
    static constexpr int pageIndex = 3;
    static constexpr double minX = 30, maxX = 450, minY = 40, maxY = 635;

    // Signs in, opens the mountain book and turns to page 4, shown at 100 %.
    void openOffsetPage();
    // The same for a user already signed in.
    void openOnOffsetPage();

    QPointF at(QPointF pagePoint) const;
    void mouse(QEvent::Type type, QPointF viewportPoint, Qt::MouseButton button = Qt::LeftButton,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void press(QPointF pagePoint) { mouse(QEvent::MouseButtonPress, at(pagePoint)); }
    void drag(QPointF pagePoint) { mouse(QEvent::MouseMove, at(pagePoint)); }
    void release(QPointF pagePoint) { mouse(QEvent::MouseButtonRelease, at(pagePoint)); }
    void click(QPointF pagePoint)
    {
        press(pagePoint);
        release(pagePoint);
    }
    // A press, a drag halfway and one to the end, and the release there.
    void dragFromTo(QPointF from, QPointF to);

    // An annotation of the book on page 4, made as the view makes them, added last.
    Annotation* addAnnotation(qint32 type, const QRectF& pageRect, qint32 color = 1);
    const std::vector<Annotation*>& onPage() const;
    // The content of the colour popover.
    ColorPanelViewController* colorPanel() const;
    // The text view of the open note; none while no note is open.
    QPlainTextEdit* noteText() const;
    // Closes the open note as a click beside it does.
    void clickBesideNote();
    // Every annotation the program holds, as store_file lines, sorted.
    QStringList heldAnnotationLines() const;

    BookViewerWindowController* viewer = nullptr;
    ModPDFView* view = nullptr;
};
