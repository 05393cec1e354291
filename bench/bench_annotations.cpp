// The annotating page view with many annotations on one page: (1) repainting the whole view, against the
// same repaint of the page without annotations and the first repaint after one annotation changed, and
// dragging one annotation among 500, the time of each drag step from the mouse event to the repainted view,
// and the pages rendered meanwhile; (2) a press tested against 5,000 annotations, when
// it hits none (every annotation is tried, then the press goes to the text selection) and when it hits the
// lowest one.
// Run it with a private keyring session (scripts/run-with-keyring.sh), as the tests are.
#include "Measurements.h"
#include "SignedInReader.h"

#include "app/AppDelegate.h"
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/pdf/RenderService.h"
#include "platform/store/ObjectContext.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

constexpr int dragAnnotations = 500;
constexpr int dragSteps = 200;
constexpr int hitAnnotations = 5000;
constexpr int presses = 200;

struct Timings {
    std::vector<double> milliseconds;
    void print(const char* name, const char* goal) const { bench::printTimings(name, 44, milliseconds, goal); }
};

void send(ModPDFView* view, QEvent::Type type, QPointF pagePoint, int page)
{
    const QPointF local = view->convertFromPage(pagePoint, page);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, view->viewport()->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

// Annotations scattered over the page's middle, every type and colour, in creation order.
void scatter(User* user, const Book* book, int pageNumber, int count, qint64 createdFrom, QRandomGenerator& random)
{
    const qint32 types[] = { AnnotationTypeEllipse, AnnotationTypeRectangle, AnnotationTypeStickyNote };
    for (int i = 0; i < count; ++i) {
        auto* annotation = insertNewObjectWithEmptyStrings<Annotation>(AppDelegate::shared()->managedObjectContext());
        annotation->setOwner(user);
        annotation->setParentBookID(book->dbid());
        annotation->setPageNumber(pageNumber);
        annotation->setCreatedUtc(createdFrom + i);
        const qint32 type = types[i % 3];
        annotation->setType(type);
        annotation->setColor(1 + i % 5);
        const double x = 40 + random.bounded(280.0);
        const double y = 80 + random.bounded(380.0);
        const double size = type == AnnotationTypeStickyNote ? stickyNoteSize : 15 + random.bounded(60.0);
        annotation->setPoint1x(float(x));
        annotation->setPoint1y(float(y));
        annotation->setPoint2x(float(x + size));
        annotation->setPoint2y(float(y + (type == AnnotationTypeStickyNote ? size : size * 0.7)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::SignedInReader reader(argc, argv);
    AppDelegate& delegate = reader.delegate;
    MainWindowWindowController* library = reader.library;

    User* user = delegate.stateManager()->loggedInUser();
    Book* book = bench::addProductWithBook(delegate, 500, 5001, QStringLiteral("Mange merknader"));
    Product* product = book->parentProduct();
    bench::writeBook(delegate.fileManager()->bookFileURLForBook(book).toLocalFile(), 2);
    book->setDownloaded(true);
    QRandomGenerator random(20240611);
    scatter(user, book, 1, dragAnnotations, 1000, random);
    scatter(user, book, 2, hitAnnotations, 100000, random);

    library->openProduct(product, false);
    BookViewerWindowController* viewer = library->bookViewerWindowControllers().front();
    viewer->window()->resize(900, 1000);
    bench::waitUntil([&] { return viewer->pdfDocument() != nullptr; });
    QApplication::processEvents();
    ModPDFView* view = viewer->pdfView();
    viewer->gotoPageNumber(1);
    bench::waitUntil([&] { return view->renderService()->outstanding() == 0; });
    view->viewport()->repaint();
    std::printf("page view %dx%d, scale %.3f pixels per point; annotations on page 1: %zu, on page 2: %zu\n",
        view->viewport()->width(), view->viewport()->height(), view->scaleFactor(),
        viewer->annotationsOnPage(0)->size(), viewer->annotationsOnPage(1)->size());

    int rendered = 0;
    QObject::connect(view->renderService(), &platform::RenderService::pageRendered, [&rendered] { ++rendered; });

    // The page alone, for comparison: the same repaint with the page's annotations set aside.
    std::vector<Annotation*> onPage1 = *viewer->annotationsOnPage(0);
    for (Annotation* annotation : onPage1)
        viewer->removeAnnotation(annotation);
    Timings bare;
    QElapsedTimer timer;
    for (int i = 0; i < dragSteps; ++i) {
        timer.start();
        view->viewport()->repaint();
        bare.milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    for (Annotation* annotation : onPage1)
        viewer->addAnnotation(annotation);

    Timings full;
    for (int i = 0; i < dragSteps; ++i) {
        timer.start();
        view->viewport()->repaint();
        full.milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // The first repaint after one annotation in the middle of the page changed colour: the page's resting
    // annotations are all drawn anew.
    Annotation* recoloured = onPage1[dragAnnotations / 2];
    Timings changed;
    for (int i = 0; i < dragSteps; ++i) {
        recoloured->setColor(1 + i % 5);
        timer.start();
        view->viewport()->repaint();
        changed.milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // Drag the topmost annotation around a circle: each step is a mouse event and the repaint it asks for,
    // done as the event loop does it.
    Annotation* dragged = onPage1.back();
    const QPointF grab(dragged->point1x() + 2.0, dragged->point1y() + 2.0);
    send(view, QEvent::MouseButtonPress, grab, 0);
    QApplication::processEvents();
    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c)
            : count(c)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            *count += event->type() == QEvent::Paint;
            return false;
        }
    } counter(&paints);
    view->viewport()->installEventFilter(&counter);
    Timings drag;
    for (int i = 1; i <= dragSteps; ++i) {
        const double angle = 2 * M_PI * i / dragSteps;
        const QPointF to = grab + QPointF(120 * std::sin(angle), 90 * (1 - std::cos(angle)));
        timer.start();
        send(view, QEvent::MouseMove, to, 0);
        QApplication::processEvents();
        drag.milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    view->viewport()->removeEventFilter(&counter);
    send(view, QEvent::MouseButtonRelease, grab, 0);
    QApplication::processEvents();

    bare.print("whole view repainted, no annotations", "");
    full.print("whole view repainted, 500 annotations", "(goal: mean < 8 ms, p99 < 12 ms)");
    changed.print("repainted after one of the 500 changed", "");
    drag.print("drag step to repainted view, 500 annotations", "(goal: mean < 8 ms)");
    std::printf("%-44s %4d\n", "paints during the drags", paints);
    std::printf("%-44s %4d  (goal: 0)\n", "pages rendered during the drags", rendered);
    std::printf("%-44s %s\n", "dragged annotation selected and moved",
        viewer->selectedAnnotation() == dragged && dragged->updatedUtc() > 0 ? "yes" : "NO");

    // A press against 5,000 annotations on page 2.
    viewer->gotoPageNumber(2);
    bench::waitUntil([&] { return view->renderService()->outstanding() == 0; });
    const std::vector<Annotation*>& onPage2 = *viewer->annotationsOnPage(1);
    // The lowest annotation lies apart, below the others: a press on it tries every other one first.
    Annotation* lowest = onPage2.front();
    lowest->setPoint1x(8);
    lowest->setPoint1y(20);
    lowest->setPoint2x(34);
    lowest->setPoint2y(40);
    // A point no annotation holds: above the band they are scattered in.
    const QPointF nothing(200, 560);
    const auto pressTimes = [&](QPointF at) {
        // Once untimed: the first press reads the page's words for the text selection.
        send(view, QEvent::MouseButtonPress, at, 1);
        send(view, QEvent::MouseButtonRelease, at, 1);
        Timings timings;
        for (int i = 0; i < presses; ++i) {
            viewer->clearAnnotationSelection();
            timer.start();
            send(view, QEvent::MouseButtonPress, at, 1);
            timings.milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
            send(view, QEvent::MouseButtonRelease, at, 1);
        }
        return timings;
    };
    Timings miss = pressTimes(nothing);
    Timings hit = pressTimes(QPointF(20, 30));
    miss.print("press hitting none of 5,000", "(goal: < 5 ms)");
    hit.print("press hitting the lowest of 5,000", "(goal: < 5 ms)");
    std::printf(
        "%-44s %s\n", "lowest annotation selected by its press", viewer->selectedAnnotation() == lowest ? "yes" : "NO");

    viewer->performClose();
    bench::forgetBenchUser();
    return 0;
}
