// Reading a long manual in the viewer window as a reader does: the book opens fitted a page at a time, and the
// Right arrow key turns page after page through a generated 2,000-page manual of dense text in several
// embedded fonts, or through a PDF given. Each turn waits until the next page is prefetched, as a reader reading
// the page would; the time from the key press until the window has painted the new page is taken for every turn.
// The resident memory is printed every 100 pages while turning, and again after the view has rested there two
// seconds (a reader stopping on a page), with the bytes held by the page image cache, the bytes the C library's
// allocator has handed out and still holds (live memory, of every thread) and those it holds free for reuse
// (resident or handed back: it counts both).
// Run it with a private keyring session (scripts/run-with-keyring.sh), as the tests are:
//   bench_reading_memory [pages to read: 0 or none for the whole book] [a PDF to read in place of the generated
//   manual]
#include "DenseBook.h"
#include "Measurements.h"
#include "SignedInReader.h"

#include "app/FileManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/RenderService.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{

constexpr int generatedPages = 2000;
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
    std::printf("%-8s page %4d: resident %6.1f MB   page images %6.1f MB   allocator in use %6.1f MB   free %6.1f "
                "MB\n",
        when, page, bench::residentMegabytes(), double(view->renderService()->cache().bytes()) / 1048576.0,
        double(heap.uordblks + heap.hblkhd) / 1048576.0, double(heap.fordblks) / 1048576.0);
}

} // namespace

int main(int argc, char** argv)
{
    const int pagesAsked = argc > 1 ? std::atoi(argv[1]) : 0;
    const QString manual = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    bench::SignedInReader reader(argc, argv);
    AppDelegate& delegate = reader.delegate;
    MainWindowWindowController* library = reader.library;

    Book* book = bench::addProductWithBook(delegate, 700, 7001, QStringLiteral("Håndbok for måleinstrumenter"));
    Product* product = book->parentProduct();
    const QString bookPath = delegate.fileManager()->bookFileURLForBook(book).toLocalFile();
    QElapsedTimer timer;
    timer.start();
    if (manual.isEmpty()) {
        if (!bench::DenseBook::write(bookPath, generatedPages))
            return 1;
        std::printf("a %d-page manual written in %.1f s\n", generatedPages, double(timer.elapsed()) / 1000.0);
    } else if (!QFile::copy(manual, bookPath)) {
        std::fprintf(stderr, "%s cannot be copied to %s\n", qPrintable(manual), qPrintable(bookPath));
        return 1;
    }
    book->setDownloaded(true);
    rest(restMilliseconds);
    const double beforeOpening = bench::residentMegabytes();

    library->openProduct(product, false);
    BookViewerWindowController* viewer = library->bookViewerWindowControllers().front();
    viewer->window()->resize(900, 1000);
    if (!bench::waitUntil([&] { return viewer->pdfDocument() != nullptr; }))
        return 1;
    ModPDFView* view = viewer->pdfView();
    const int bookPages = viewer->pdfDocument()->pageCount();
    const int pagesToRead = pagesAsked > 0 ? std::clamp(pagesAsked, 2, bookPages) : bookPages;
    if (!manual.isEmpty())
        std::printf("reading %d of the %d pages of %s\n", pagesToRead, bookPages, qPrintable(manual));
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
    double turning = 0;
    double rested = 0;
    std::vector<std::pair<int, double>> restedAt;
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
            turning = std::max(turning, bench::residentMegabytes() - opened);
            rest(restMilliseconds);
            printSample("rested", page, view);
            rested = std::max(rested, bench::residentMegabytes() - opened);
            restedAt.emplace_back(page, bench::residentMegabytes());
        }
    }
    view->viewport()->removeEventFilter(&watch);
    std::printf("%zu turns, key press to painted page: median %.2f ms  p99 %.2f ms  max %.2f ms  (goal < 16 ms)\n",
        turns.size(), bench::quantile(turns, 0.5), bench::quantile(turns, 0.99), bench::quantile(turns, 1.0));
    std::printf("turns painted before the page's sharp image: %d\n", blurred);
    // Offscreen the reader holds less than in a desktop session, so the growth over the book just opened is the
    // figure to compare.
    std::printf("most resident above the book just opened: %.1f MB while turning (goal <= 60 MB), %.1f MB at rest "
                "(goal <= 40 MB)\n",
        turning, rested);
    if (restedAt.size() > 1 && restedAt.back().first > restedAt.front().first)
        std::printf("resting memory grows %.2f MB per 100 pages (pages %d to %d)\n",
            (restedAt.back().second - restedAt.front().second) * 100.0
                / double(restedAt.back().first - restedAt.front().first),
            restedAt.front().first, restedAt.back().first);
    std::printf("peak resident %.1f MB\n", bench::peakResidentMegabytes());
    viewer->performClose();
    bench::forgetBenchUser();
    return 0;
}
