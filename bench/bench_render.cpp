// Every page of a generated 300-page book rendered at 150 dpi through the page pipeline (RenderService:
// the pages requested in order, timed from the service's creation until the last image is in its cache)
// with one worker and with the default count, against a plain loop on one thread that loads the file with
// Poppler and renders each page with the same render hints. A fourth run, one worker with the cache capped
// at 10 MB, shows what filling the cache's memory costs. All run side by side in every round, each with the
// memory pages it touched for the first time (page faults). The pipeline draws its images into memory that
// dropped images left, kept by the process for a few seconds after a service closes: from the second round
// on it draws into what the rounds before left, as the plain loop's allocator hands it the memory its
// earlier rounds freed. The first round shows both from a cold start.
#include "Measurements.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/RenderService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <poppler-qt6.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace
{

constexpr int pageCount = 300;
constexpr int rounds = 7;
constexpr double pixelsPerPoint = 150.0 / 72.0;

constexpr qint64 smallCacheBytes = 10LL * 1024 * 1024;

struct Run {
    double milliseconds = 0;
    QSize lastImage;
    long faults = 0;
};

Run counted(const std::function<Run()>& run)
{
    const long before = bench::pageFaultsSoFar();
    Run result = run();
    result.faults = bench::pageFaultsSoFar() - before;
    return result;
}

Run plainLoop(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document->setPaperColor(Qt::white);
    QImage image;
    for (int i = 0; i < document->numPages(); ++i)
        image = document->page(i)->renderToImage(72.0 * pixelsPerPoint, 72.0 * pixelsPerPoint);
    return { double(timer.nsecsElapsed()) / 1e6, image.size() };
}

Run pipeline(const QString& path, const std::vector<platform::RenderService::Request>& requests, int workers,
    qint64 cacheBytes = platform::RenderService::defaultCacheBytes)
{
    QElapsedTimer timer;
    timer.start();
    platform::RenderService service(path, workers, cacheBytes);
    QEventLoop loop;
    int delivered = 0;
    QObject::connect(&service, &platform::RenderService::pageRendered, &loop, [&] {
        if (++delivered == int(requests.size()))
            loop.quit();
    });
    service.request(requests);
    loop.exec();
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
    return { milliseconds, service.cache().exact(requests.back().page, pixelsPerPoint).size(), 0 };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    if (!bench::writeBook(path, pageCount))
        return 1;
    std::vector<platform::RenderService::Request> requests;
    {
        const auto document = platform::PdfDocument::open(path);
        for (int i = 0; i < document->pageCount(); ++i)
            requests.push_back({ i, pixelsPerPoint, document->pageGeometry(i).displaySize() });
    }
    const int workers = platform::RenderService::defaultWorkerCount();
    std::printf("the first touch of a memory page costs %.2f us here\n", bench::pageFaultMicroseconds());
    std::printf("%d pages at 150 dpi, %d rounds, each round: plain loop, pipeline with 1 worker, with %d workers, "
                "with 1 worker and a 10 MB cache\n",
        pageCount, rounds, workers);

    std::vector<double> plain, one, many, small;
    QSize plainSize, pipelineSize;
    for (int round = 0; round < rounds; ++round) {
        const Run p = counted([&] { return plainLoop(path); });
        const Run o = counted([&] { return pipeline(path, requests, 1); });
        const Run m = counted([&] { return pipeline(path, requests, workers); });
        const Run s = counted([&] { return pipeline(path, requests, 1, smallCacheBytes); });
        plain.push_back(p.milliseconds);
        one.push_back(o.milliseconds);
        many.push_back(m.milliseconds);
        small.push_back(s.milliseconds);
        plainSize = p.lastImage;
        pipelineSize = o.lastImage;
        std::printf("round %d: plain %7.1f ms %6ld faults | 1 worker %7.1f ms %6ld faults | %d workers %7.1f ms "
                    "%6ld faults | 1 worker, 10 MB cache %7.1f ms %6ld faults\n",
            round + 1, p.milliseconds, p.faults, o.milliseconds, o.faults, workers, m.milliseconds, m.faults,
            s.milliseconds, s.faults);
    }
    std::printf("last page image: plain %dx%d, pipeline %dx%d\n", plainSize.width(), plainSize.height(),
        pipelineSize.width(), pipelineSize.height());
    const double plainMedian = bench::quantile(plain, 0.5);
    const double oneMedian = bench::quantile(one, 0.5);
    const double manyMedian = bench::quantile(many, 0.5);
    std::printf("median: plain %.1f ms (%.2f ms a page)\n", plainMedian, plainMedian / pageCount);
    std::printf(
        "median: pipeline, 1 worker  %.1f ms  = %.3f x plain  (goal <= 1.1)\n", oneMedian, oneMedian / plainMedian);
    std::printf(
        "median: pipeline, %d workers %.1f ms  = %.3f x plain\n", workers, manyMedian, manyMedian / plainMedian);
    const double smallMedian = bench::quantile(small, 0.5);
    std::printf(
        "median: pipeline, 1 worker, 10 MB cache %.1f ms  = %.3f x plain\n", smallMedian, smallMedian / plainMedian);
    return 0;
}
