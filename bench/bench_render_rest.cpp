// What the main thread meets when page rendering rests: the reader reads the generated 2,000-page manual at fit
// page in the viewer window, turning page after page with the Right arrow key and waiting each time until the
// next page is prefetched, and then stops on a page. A second after the last page arrived, the render service
// shrinks its cache and hands memory back to the system, the allocator's free memory by a worker. From the last
// turn on, the main thread spins for 2.5 s: a pass through its events, then a round of blocks of 4, 32 and 96 KB
// taken from the C library's allocator and given back (as painting takes them), each timed. Were the hand-back
// to hold the allocator from the main thread, its longest round would show it; the longest pass through the
// events is the work of the rest done on the main thread itself. The same follows over 2.5 s more once all is
// quiet. Each run is a fresh process, with the book alone and with the search popover's results for a common
// word held (the text index of the whole book read by then), in turn.
//
// Run it with a private keyring session (scripts/run-with-keyring.sh), as the tests are:
//   bench_render_rest [pages to read before resting: 300 by default] [runs of each kind: 5 by default]
#include "DenseBook.h"
#include "SearchMeasurements.h"
#include "SignedInReader.h"

#include "app/FileManager.h"
#include "platform/pdf/RenderService.h"
#include "platform/ui/Popover.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "viewer/SearchViewController.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace
{

using namespace bench;

constexpr int bookPages = 2000;
constexpr int windowMilliseconds = 2500;
const QString searchedWord = QStringLiteral("fjellet");

struct Probe {
    // The longest round of the allocator's blocks, and the longest pass through the events.
    double allocation = 0;
    double events = 0;
};

// Spins on the main thread for the window's length: a pass through the events, then a round of blocks taken from
// the C library's allocator and given back, each timed on its own.
Probe probeMainThread()
{
    Probe probe;
    QElapsedTimer window, step;
    window.start();
    while (window.elapsed() < windowMilliseconds) {
        step.start();
        QCoreApplication::processEvents();
        probe.events = std::max(probe.events, milliseconds(step));
        step.start();
        for (const size_t size : { 4 << 10, 32 << 10, 96 << 10 }) {
            void* volatile block = std::malloc(size);
            static_cast<char*>(block)[size - 1] = 1;
            std::free(block);
        }
        probe.allocation = std::max(probe.allocation, milliseconds(step));
    }
    return probe;
}

double megabytes(qint64 bytes)
{
    return double(bytes) / 1048576.0;
}

double resolution(const ModPDFView* view)
{
    return view->scaleFactor() * view->viewport()->devicePixelRatioF();
}

bool prefetched(ModPDFView* view, int index)
{
    return view->renderService()->cache().contains(index, resolution(view))
        && view->renderService()->outstanding() == 0;
}

// As the keyboard delivers it to the focused view.
void pressRight(QWidget* view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
}

bool searchWholeBook(BookViewerWindowController* viewer)
{
    viewer->actionSearchButton();
    SearchViewController* search = viewer->searchViewController();
    search->searchField()->setText(searchedWord);
    search->actionSearch();
    sleepUntil([search] { return !search->isFinding(); });
    std::fprintf(stderr, "\"%s\": %d hits on %zu pages\n", qPrintable(searchedWord), hitsOf(*search),
        search->searchResultItems().size());
    viewer->searchPopover()->close();
    return !search->searchResultItems().empty();
}

// One run in this process: prints a line of figures, in the order of RunFigures.
int measure(int argc, char** argv, const QString& bookCopy, int pages, bool withSearch)
{
    SignedInReader reader(argc, argv);
    Book* book = addProductWithBook(reader.delegate, 700, 7001, QStringLiteral("Håndbok for måleinstrumenter"));
    if (!QFile::copy(bookCopy, reader.delegate.fileManager()->bookFileURLForBook(book).toLocalFile()))
        return 1;
    book->setDownloaded(true);
    reader.library->openProduct(book->parentProduct(), false);
    BookViewerWindowController* viewer = reader.library->bookViewerWindowControllers().front();
    viewer->window()->resize(900, 1000);
    if (!waitUntil([&] { return viewer->pdfDocument() != nullptr; }))
        return 1;
    ModPDFView* view = viewer->pdfView();
    // The viewer goes to the page to open once more after a pause; reading starts after it.
    QEventLoop pause;
    QTimer::singleShot(500, &pause, &QEventLoop::quit);
    pause.exec();
    if (!waitUntil([&] { return prefetched(view, 1); }))
        return 1;
    const double opened = residentMegabytes();
    if (withSearch && !searchWholeBook(viewer))
        return 1;
    view->setFocus();
    for (int page = 2; page <= pages; ++page) {
        pressRight(view);
        if (viewer->currentPageNumber() != page || !waitUntil([&] { return prefetched(view, page); })) {
            std::fprintf(stderr, "page %d was not turned to and its next prefetched\n", page);
            return 1;
        }
    }
    // The cache held before and after shows that the service rested while measured.
    const double read = megabytes(view->renderService()->cache().bytes());
    const Probe rest = probeMainThread();
    const Probe quiet = probeMainThread();
    std::printf("figures %.3f %.3f %.3f %.3f %.1f %.1f %.1f %.1f\n", rest.allocation, quiet.allocation, rest.events,
        quiet.events, read, megabytes(view->renderService()->cache().bytes()), residentMegabytes(),
        residentMegabytes() - opened);
    viewer->performClose();
    forgetBenchUser();
    return 0;
}

struct RunFigures {
    std::vector<double> allocationAtRest, allocationQuiet, eventsAtRest, eventsQuiet, pageImagesRead, pageImages,
        resident, growth;
};

bool runChild(const QString& bookCopy, int pages, bool withSearch, RunFigures& figures)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--measure"), bookCopy, QString::number(pages),
            withSearch ? QStringLiteral("search") : QStringLiteral("alone") });
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("figures "))
            continue;
        const QList<QByteArray> values = line.split(' ');
        std::vector<double>* columns[] = { &figures.allocationAtRest, &figures.allocationQuiet, &figures.eventsAtRest,
            &figures.eventsQuiet, &figures.pageImagesRead, &figures.pageImages, &figures.resident, &figures.growth };
        for (size_t i = 0; i < std::size(columns); ++i)
            columns[i]->push_back(values.value(int(i) + 1).toDouble());
        std::printf("  %-6s longest allocation round %6.3f ms (quiet %6.3f)  longest pass through the events %6.2f ms "
                    "(quiet %5.2f)  page images %5.1f -> %5.1f MB  resident %6.1f MB (%+.1f)\n",
            withSearch ? "search" : "alone", figures.allocationAtRest.back(), figures.allocationQuiet.back(),
            figures.eventsAtRest.back(), figures.eventsQuiet.back(), figures.pageImagesRead.back(),
            figures.pageImages.back(), figures.resident.back(), figures.growth.back());
        std::fflush(stdout);
        return true;
    }
    return false;
}

void printMedians(const char* kind, const RunFigures& figures)
{
    std::printf("%-6s at rest: longest allocation round median %.3f ms (worst %.3f; quiet %.3f), longest pass through "
                "the events median %.2f ms (worst %.2f; quiet %.2f); resident after resting median %.1f MB, %+.1f MB "
                "over the book just opened\n",
        kind, quantile(figures.allocationAtRest, 0.5), quantile(figures.allocationAtRest, 1.0),
        quantile(figures.allocationQuiet, 0.5), quantile(figures.eventsAtRest, 0.5),
        quantile(figures.eventsAtRest, 1.0), quantile(figures.eventsQuiet, 0.5), quantile(figures.resident, 0.5),
        quantile(figures.growth, 0.5));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--measure")
        return measure(
            argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), QByteArray(argv[4]) == "search");
    const int pages = argc > 1 ? std::clamp(std::atoi(argv[1]), 2, bookPages - 1) : 300;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString bookCopy = dir.filePath(QStringLiteral("manual.pdf"));
    if (!DenseBook::write(bookCopy, bookPages))
        return 1;
    std::printf("a %d-page manual read for %d pages at fit page with %d render workers, then resting; %d runs of "
                "each kind, in turn\n",
        bookPages, pages, platform::RenderService::defaultWorkerCount(), runs);
    RunFigures alone, searched;
    for (int run = 0; run < runs; ++run) {
        if (!runChild(bookCopy, pages, false, alone) || !runChild(bookCopy, pages, true, searched)) {
            std::fprintf(stderr, "a measured run failed\n");
            return 1;
        }
    }
    printMedians("alone", alone);
    printMedians("search", searched);
    return 0;
}
