// A page view on a generated 300-page book, in the book viewer's page area (860x860), in two parts.
//
// Memory: all pages in a column at fit width, every page turned to and shown sharp before the next; the
// resident size right after the last page and once the view has rested on it for two seconds, against the
// resident size with the view shown empty, before the document was opened. Measured first, in a process
// that has opened no document yet.
//
// Turning: one page at a time, fitted, as the viewer opens a book; once the render service has prefetched
// the next page and rests, the time from goToNextPage() until the event loop has painted the frame and
// handed it to the window system, for every page of the book.
#include "Measurements.h"
#include "WatchedPageView.h"

#include "platform/pdf/PdfDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace
{

constexpr int pageCount = 300;

bool measureMemory(const QString& path)
{
    bench::WatchedPageView view(platform::PageLayout::SinglePageContinuous);
    view.show();
    bench::waitUntil([&] { return view.painted; });
    const double before = bench::residentMegabytes();

    view.setDocument(platform::PdfDocument::open(path));
    for (int page = 0; page < pageCount; ++page) {
        view.goToPage(page);
        view.painted = false;
        if (!bench::waitUntil([&] { return view.hasSharpImage(page) && view.painted; })) {
            std::fprintf(stderr, "page %d was not shown\n", page + 1);
            return false;
        }
    }
    bench::waitUntil([&] { return view.renderService()->outstanding() == 0; });
    const double after = bench::residentMegabytes();
    QEventLoop rest;
    QTimer::singleShot(2000, &rest, &QEventLoop::quit);
    rest.exec();
    const double rested = bench::residentMegabytes();

    const platform::PageImageCache& cache = view.renderService()->cache();
    const double capMegabytes = double(platform::RenderService::defaultCacheBytes) / 1048576.0;
    std::printf("memory: %d pages shown at fit width, %.2f pixels per point, %d render workers\n", pageCount,
        view.resolution(), platform::RenderService::defaultWorkerCount());
    std::printf("resident before the document  %8.1f MB\n", before);
    std::printf("resident after the last page  %8.1f MB  (peak %.1f MB)\n", after, bench::peakResidentMegabytes());
    std::printf("resident after resting 2 s    %8.1f MB\n", rested);
    std::printf(
        "growth after the last page    %8.1f MB  (goal <= cache cap %.0f MB + 50 MB)\n", after - before, capMegabytes);
    std::printf("growth after resting          %8.1f MB\n", rested - before);
    std::printf(
        "page image cache              %8.1f MB in %d images\n", double(cache.bytes()) / 1048576.0, cache.count());
    return true;
}

bool measureTurning(const QString& path)
{
    bench::WatchedPageView view(platform::PageLayout::SinglePage);
    view.show();
    view.setDocument(platform::PdfDocument::open(path));
    if (!bench::waitUntil([&] { return view.painted && view.hasSharpImage(0); }))
        return false;

    std::vector<double> turns;
    int blurred = 0;
    for (int page = 1; page < pageCount; ++page) {
        if (!bench::waitUntil([&] { return view.hasSharpImage(page) && view.renderService()->outstanding() == 0; })) {
            std::fprintf(stderr, "page %d was not prefetched\n", page + 1);
            return false;
        }
        view.painted = false;
        QElapsedTimer timer;
        timer.start();
        view.goToNextPage();
        while (!view.painted)
            QApplication::processEvents();
        turns.push_back(double(timer.nsecsElapsed()) / 1e6);
        blurred += view.sharp ? 0 : 1;
    }
    std::printf("turning: page view %dx%d, device pixel ratio %.1f, %.2f pixels per point, %zu turns to a "
                "prefetched page\n",
        view.viewport()->width(), view.viewport()->height(), view.devicePixelRatioF(), view.resolution(), turns.size());
    std::printf("command to painted frame: median %.2f ms  p99 %.2f ms  max %.2f ms  (goal < 16 ms)\n",
        bench::quantile(turns, 0.5), bench::quantile(turns, 0.99), bench::quantile(turns, 1.0));
    std::printf("frames painted without the sharp image: %d\n", blurred);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    if (!bench::writeBook(path, pageCount))
        return 1;
    return measureMemory(path) && measureTurning(path) ? 0 : 1;
}
