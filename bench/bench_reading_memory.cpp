// Reading a long manual in the viewer window as a reader does: the book opens fitted a page at a time, and the
// Right arrow key turns page after page through a generated 2,000-page manual of dense text in several
// embedded fonts. Each turn waits until the next page is prefetched, as a reader reading the page would; the
// time from the key press until the window has painted the new page is taken for every turn. The resident
// memory is printed every 100 pages while turning, and again after the view has rested there two seconds
// (a reader stopping on a page), with the bytes held by the page image cache and the bytes the C library's
// allocator holds free for reuse (resident or handed back: it counts both).
// Run it with a private keyring session (scripts/run-with-keyring.sh), as the tests are:
//   bench_reading_memory [pages to read: all 2,000 by default]
#include "DenseBook.h"
#include "Measurements.h"
#include "SignedInReader.h"

#include "app/FileManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/pdf/RenderService.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int bookPages = 2000;
constexpr int sampleEvery = 100;
constexpr int restMilliseconds = 2000;

// Sees the view's paint events: a frame is painted once the event loop has run past one.
struct PaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

// As the keyboard delivers it to the focused view.
void pressRight(QWidget* view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
}

double resolution(const ModPDFView* view)
{
    return view->scaleFactor() * view->viewport()->devicePixelRatioF();
}

void rest(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void printSample(const char* when, int page, ModPDFView* view)
{
    const struct mallinfo2 heap = mallinfo2();
    std::printf("%-8s page %4d: resident %6.1f MB   page images %6.1f MB   allocator free %6.1f MB\n", when, page,
        bench::residentMegabytes(), double(view->renderService()->cache().bytes()) / 1048576.0,
        double(heap.fordblks) / 1048576.0);
}

} // namespace

int main(int argc, char** argv)
{
    const int pagesToRead = argc > 1 ? std::clamp(std::atoi(argv[1]), 2, bookPages) : bookPages;
    bench::SignedInReader reader(argc, argv);
    AppDelegate& delegate = reader.delegate;
    MainWindowWindowController* library = reader.library;

    Book* book = bench::addProductWithBook(delegate, 700, 7001, QStringLiteral("Håndbok for måleinstrumenter"));
    Product* product = book->parentProduct();
    QElapsedTimer timer;
    timer.start();
    if (!bench::DenseBook::write(delegate.fileManager()->bookFileURLForBook(book).toLocalFile(), bookPages))
        return 1;
    book->setDownloaded(true);
    std::printf("a %d-page manual written in %.1f s\n", bookPages, double(timer.elapsed()) / 1000.0);
    rest(restMilliseconds);
    const double beforeOpening = bench::residentMegabytes();

    library->openProduct(product, false);
    BookViewerWindowController* viewer = library->bookViewerWindowControllers().front();
    viewer->window()->resize(900, 1000);
    if (!bench::waitUntil([&] { return viewer->pdfDocument() != nullptr; }))
        return 1;
    ModPDFView* view = viewer->pdfView();
    // The viewer goes to the page to open once more after a pause; reading starts after it.
    rest(500);
    const auto prefetched = [view](int index) {
        return view->renderService()->cache().contains(index, resolution(view))
            && view->renderService()->outstanding() == 0;
    };
    if (!bench::waitUntil([&] { return prefetched(1); }))
        return 1;
    view->setFocus();
    std::printf("page view %dx%d, fitted at %.3f pixels per point, %d render workers\n", view->viewport()->width(),
        view->viewport()->height(), resolution(view), platform::RenderService::defaultWorkerCount());
    std::printf("resident before the book opened %.1f MB\n", beforeOpening);
    printSample("opened", 1, view);
    const double opened = bench::residentMegabytes();

    PaintWatch watch;
    view->viewport()->installEventFilter(&watch);
    std::vector<double> turns;
    int blurred = 0;
    double resident600 = 0;
    for (int page = 2; page <= pagesToRead; ++page) {
        watch.painted = false;
        timer.start();
        pressRight(view);
        while (!watch.painted)
            QApplication::processEvents();
        turns.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (viewer->currentPageNumber() != page) {
            std::fprintf(stderr, "the key did not turn to page %d\n", page);
            return 1;
        }
        blurred += view->renderService()->cache().contains(page - 1, resolution(view)) ? 0 : 1;
        // The next page, by its index; the page itself once there is no next one.
        if (!bench::waitUntil([&] { return prefetched(std::min(page, bookPages - 1)); })) {
            std::fprintf(stderr, "page %d was not prefetched\n", page + 1);
            return 1;
        }
        if (page % sampleEvery == 0 || page == pagesToRead) {
            printSample("turning", page, view);
            rest(restMilliseconds);
            printSample("rested", page, view);
            if (page == 600)
                resident600 = bench::residentMegabytes();
        }
    }
    view->viewport()->removeEventFilter(&watch);
    std::printf("%zu turns, key press to painted page: median %.2f ms  p99 %.2f ms  max %.2f ms  (goal < 16 ms)\n",
        turns.size(), bench::quantile(turns, 0.5), bench::quantile(turns, 0.99), bench::quantile(turns, 1.0));
    std::printf("turns painted before the page's sharp image: %d\n", blurred);
    // The goal was set in a desktop session where the reader holds about 165 MB with the book just opened;
    // offscreen it holds less, so the growth is the figure to compare.
    if (resident600 > 0)
        std::printf("resident after 600 pages, rested: %.1f MB, %.1f MB above the book just opened  (goal <= 250 MB "
                    "from 165 MB: growth <= 85 MB)\n",
            resident600, resident600 - opened);
    std::printf("peak resident %.1f MB\n", bench::peakResidentMegabytes());
    viewer->performClose();
    bench::forgetBenchUser();
    return 0;
}
