// The save that follows each finished action on annotations, on the main thread, with a store of 50,000
// annotations: the viewer's actions made with mouse and key events, then the save that the viewer runs
// shortly after, timed on its own. A save is one transaction with a rollback journal flushed to the disk
// (four flushes per commit), so the disk's flush time is printed beside it; the store lands in TMPDIR's
// folder, which a memory file system turns into the save's own cost.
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
#include "platform/ui/Popover.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ColorButton.h"
#include "viewer/ColorPanelViewController.h"
#include "viewer/ModPDFView.h"
#include "viewer/StickyNoteViewController.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace
{

constexpr int storedAnnotations = 50000;
constexpr int booksWithAnnotations = 100;
constexpr int rounds = 100;

void send(ModPDFView* view, QEvent::Type type, QPointF pagePoint)
{
    const QPointF local = view->convertFromPage(pagePoint, 0);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, view->viewport()->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

void dragFromTo(ModPDFView* view, QPointF from, QPointF to)
{
    send(view, QEvent::MouseButtonPress, from);
    send(view, QEvent::MouseMove, (from + to) / 2);
    send(view, QEvent::MouseMove, to);
    send(view, QEvent::MouseButtonRelease, to);
}

// A click of the primary button in the middle of the widget.
void click(QWidget* widget)
{
    const QPointF middle = QRectF(widget->rect()).center();
    for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent event(type, middle, widget->mapToGlobal(middle), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

void key(QWidget* widget, int code, const QString& text = QString())
{
    for (QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
        QKeyEvent event(type, code, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &event);
    }
}

void type(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        key(widget, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_Space, QString(c));
}

// How long the disk under the folder takes to flush one small write.
std::vector<double> flushTimes(const QString& folder)
{
    std::vector<double> milliseconds;
    const QByteArray path = (folder + QStringLiteral("/flush-probe")).toLocal8Bit();
    const int file = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
    for (int i = 0; i < rounds && file >= 0; ++i) {
        if (::pwrite(file, "x", 1, off_t(i) * 4096) != 1)
            break;
        QElapsedTimer timer;
        timer.start();
        ::fdatasync(file);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    ::close(file);
    ::unlink(path.constData());
    return milliseconds;
}

void print(const char* name, const std::vector<double>& milliseconds, const char* goal)
{
    bench::printTimings(name, 36, milliseconds, goal);
}

} // namespace

int main(int argc, char** argv)
{
    bench::SignedInReader reader(argc, argv);
    AppDelegate& delegate = reader.delegate;
    User* user = delegate.stateManager()->loggedInUser();
    platform::ObjectContext* context = delegate.managedObjectContext();

    Book* book = bench::addProductWithBook(delegate, 500, 5001, QStringLiteral("Mange merknader"));
    bench::writeBook(delegate.fileManager()->bookFileURLForBook(book).toLocalFile(), 2);
    book->setDownloaded(true);
    for (int i = 0; i < storedAnnotations; ++i) {
        auto* annotation = insertNewObjectWithEmptyStrings<Annotation>(context);
        annotation->setOwner(user);
        // Some on the page the viewer shows, the rest on other books.
        annotation->setParentBookID(i % booksWithAnnotations == 0 ? book->dbid() : 6000 + i % booksWithAnnotations);
        annotation->setPageNumber(1 + (i / booksWithAnnotations) % 2);
        annotation->setCreatedUtc(1700000000 + i);
        annotation->setType(AnnotationTypeEllipse + i % 2);
        annotation->setColor(1 + i % 5);
        const float x = 40 + float(i % 300);
        const float y = 60 + float(i % 400);
        annotation->setPoint1x(x);
        annotation->setPoint1y(y);
        annotation->setPoint2x(x + 40);
        annotation->setPoint2y(y + 30);
    }
    QElapsedTimer timer;
    timer.start();
    delegate.saveData();
    std::printf("store of %d annotations written in %.0f ms\n", storedAnnotations, double(timer.nsecsElapsed()) / 1e6);

    reader.library->openProduct(book->parentProduct(), false);
    BookViewerWindowController* viewer = reader.library->bookViewerWindowControllers().front();
    bench::waitUntil([&] { return viewer->pdfDocument() != nullptr; });
    ModPDFView* view = viewer->pdfView();
    // Past the delayed jumps to the page to open.
    bool waited = false;
    QTimer::singleShot(400, [&] { waited = true; });
    bench::waitUntil([&] { return waited; });
    viewer->gotoPageNumber(1);
    view->setScaleFactor(1.0);
    bench::waitUntil([&] { return view->renderService()->outstanding() == 0; });
    auto* panel = qobject_cast<ColorPanelViewController*>(viewer->colorPopover()->contentViewController());

    // Each action as the reader makes it, then the save it is followed by.
    const struct {
        const char* name;
        std::function<void(int)> act;
    } actions[] = {
        { "after a rectangle is drawn",
            [&](int round) {
                click(viewer->rectangleButton());
                const QPointF from(60 + round * 7 % 250, 420 + round * 3 % 100);
                dragFromTo(view, from, from + QPointF(30, 20));
            } },
        { "after a move",
            [&](int round) {
                const Annotation* last = viewer->annotationsOnPage(0)->back();
                const QPointF grab = last->annotRectInMediaBox().center();
                dragFromTo(view, grab, grab + QPointF(round % 2 ? 5 : -5, 3));
            } },
        { "after a colour is chosen",
            [&](int round) {
                click(viewer->colorButton());
                click(round % 2 ? panel->redButton() : panel->greenButton());
            } },
        { "after a deletion",
            [&](int) {
                // The rectangle just drawn: a note with text would ask first.
                viewer->selectAnnotation(viewer->annotationsOnPage(0)->back());
                key(view, Qt::Key_Delete);
            } },
        { "after a note is written and closed",
            [&](int round) {
                click(viewer->stickyButton());
                const QPointF at(100 + round * 5 % 250, 300 + round * 3 % 100);
                send(view, QEvent::MouseButtonPress, at);
                send(view, QEvent::MouseButtonRelease, at);
                type(viewer->stickyNotePopoverViewContoller()->textView(), QStringLiteral("Husk side"));
                viewer->stickyNotePopover()->close();
            } },
    };
    std::vector<double> all;
    std::vector<std::vector<double>> each(std::size(actions));
    for (int round = 0; round < rounds; ++round) {
        for (size_t a = 0; a < std::size(actions); ++a) {
            actions[a].act(round);
            if (!context->hasChanges())
                std::fprintf(stderr, "%s: nothing to save\n", actions[a].name);
            timer.start();
            delegate.saveData();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            each[a].push_back(ms);
            all.push_back(ms);
        }
        // The saves the viewer scheduled find nothing left to write.
        QApplication::processEvents();
    }
    std::printf("annotations in the store: %zu\n", context->fetch(Annotation::entityName).size());
    for (size_t a = 0; a < std::size(actions); ++a)
        print(actions[a].name, each[a], "");
    print("every save", all, "(goal: p99 < 5 ms)");
    print("one flush to this disk", flushTimes(reader.home.path()), "");

    viewer->performClose();
    bench::forgetBenchUser();
    return 0;
}
