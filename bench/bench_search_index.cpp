// The search popover on a generated book of 2,000 pages as dense as a reference manual (DenseBook.h), side by
// side with a plain Poppler-qt6 loop over the same pages on one thread:
// - the first search, with nothing of the text index read yet, against the plain loop (goal: at most 0.35
//   times it on 4 processors; run under `taskset -c 0-3` to give the program 4);
// - later searches on the same document (goal: under 100 ms in all) and their first result row (goal: under
//   100 ms);
// - the main thread's longest stall throughout (a 1 ms heartbeat timer; goal: under 50 ms), and how much of it
//   the main thread ran (the rest it waited for a processor);
// - a cancel while the index is being read (goal: under 100 ms), and closing the search then;
// - what the index takes in memory, against the size of the page texts.
// The timings of the first search are the median of three runs (a fresh controller each), the others of seven.
//
// Usage: bench_search_index [book.pdf]: the book is written to that file, or read from it when it exists.
#include "DenseBook.h"
#include "SearchMeasurements.h"
#include "platform/pdf/PdfTextIndex.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{

using namespace bench;

constexpr int pageCount = 2000;
constexpr int firstRuns = 3;
constexpr int runs = 7;

// The size of the pages' text as the engine gives it, in UTF-16 and UTF-8 bytes, read on four threads.
std::pair<double, double> textBytes(const QString& path)
{
    std::atomic<long long> utf16 = 0, utf8 = 0;
    std::atomic<int> next = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
            for (int page = next++; page < document->numPages(); page = next++) {
                const QString text = document->page(page)->text(QRectF());
                utf16 += text.size() * 2;
                utf8 += text.toUtf8().size();
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    return { double(utf16), double(utf8) };
}

void measureFirstSearches(const QString& path, int pages, const QString& text)
{
    Figures ours, plain, ratio, processorRatio, firstRow, stall, stallRunning;
    Heartbeat heartbeat;
    int plainHits = 0, hits = 0;
    size_t pagesWithHits = 0;
    for (int run = 0; run < firstRuns; ++run) {
        // In turn, so that a change of the machine's pace meets both alike; the ratio is taken run by run.
        const std::unique_ptr<SearchViewController> search = shownSearch(path);
        Search first;
        if (run % 2)
            first = searchOnce(*search, text, heartbeat);
        QElapsedTimer timer;
        const double processorAtStart = processorMilliseconds();
        timer.start();
        plainHits = plainSearch(path, text);
        plain.values.push_back(milliseconds(timer));
        const double plainProcessor = processorMilliseconds() - processorAtStart;
        if (run % 2 == 0)
            first = searchOnce(*search, text, heartbeat);
        ours.values.push_back(first.total);
        ratio.values.push_back(first.total / plain.values.back());
        processorRatio.values.push_back(first.processor / plainProcessor);
        firstRow.values.push_back(first.firstRow);
        stall.values.push_back(first.longestStall);
        stallRunning.values.push_back(first.longestStallRunning);
        hits = hitsOf(*search);
        pagesWithHits = search->searchResultItems().size();
    }
    std::printf(
        "\"%s\": %d hits on %zu pages (plain loop: %d hits)\n", qPrintable(text), hits, pagesWithHits, plainHits);
    std::printf("  plain Poppler-qt6 loop, one thread %8.0f ms  (worst %.0f) = %.2f ms a page\n", plain.median(),
        plain.worst(), plain.median() / pages);
    std::printf("  first search, nothing read yet     %8.0f ms  (worst %.0f)\n", ours.median(), ours.worst());
    std::printf("  first search / plain loop          %8.2f     (worst %.2f; goal at most 0.35 on 4 processors)\n",
        ratio.median(), ratio.worst());
    std::printf("  the same in processor time         %8.2f     (worst %.2f)\n", processorRatio.median(),
        processorRatio.worst());
    std::printf("  its first result row               %8.1f ms  (worst %.1f)\n", firstRow.median(), firstRow.worst());
    std::printf("  longest main-thread stall          %8.1f ms  (worst %.1f; goal under 50), of which it ran %.1f ms\n",
        stall.median(), stall.worst(), stallRunning.median());
}

void measureLaterSearches(SearchViewController& search, const std::vector<QString>& texts)
{
    Heartbeat heartbeat;
    for (const QString& text : texts) {
        Figures total, firstRow, stall, stallRunning;
        for (int run = 0; run < runs; ++run) {
            const Search later = searchOnce(search, text, heartbeat);
            total.values.push_back(later.total);
            firstRow.values.push_back(later.firstRow);
            stall.values.push_back(later.longestStall);
            stallRunning.values.push_back(later.longestStallRunning);
        }
        std::printf("\"%s\" again: %d hits on %zu pages\n", qPrintable(text), hitsOf(search),
            search.searchResultItems().size());
        std::printf("  whole search                       %8.1f ms  (worst %.1f; goal under 100)\n", total.median(),
            total.worst());
        if (firstRow.median() >= 0)
            std::printf("  first result row                   %8.1f ms  (worst %.1f; goal under 100)\n",
                firstRow.median(), firstRow.worst());
        std::printf(
            "  longest main-thread stall          %8.1f ms  (worst %.1f; goal under 50), of which it ran %.1f ms\n",
            stall.median(), stall.worst(), stallRunning.median());
    }
}

// Cancels a first search after a while, and closes its controller (which stops reading the index).
void measureCancel(const QString& path, const QString& text)
{
    Figures cancel, close;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<SearchViewController> search = shownSearch(path);
        const std::optional<double> took = cancelAfter(*search, text, 200 + 150 * run);
        if (!took)
            continue;
        cancel.values.push_back(*took);
        QElapsedTimer timer;
        timer.start();
        search.reset();
        close.values.push_back(milliseconds(timer));
    }
    std::printf("cancel while the index is read       %8.2f ms  (worst %.2f; goal under 100)\n", cancel.median(),
        cancel.worst());
    std::printf("closing the search then              %8.2f ms  (worst %.2f)\n", close.median(), close.worst());
}

void measureIndex(const QString& path)
{
    const auto [utf16, utf8] = textBytes(path);
    const double before = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    {
        platform::PdfTextIndex index(path);
        index.start();
        const std::atomic<bool> never = false;
        for (int page = 0; index.page(page, never); ++page) { }
        const double read = milliseconds(timer);
        // Once the workers are gone and have given back their documents.
        QThread::msleep(200);
        const double bytes = double(index.memoryBytes());
        std::printf("text index: read in %.0f ms on %d workers; %.1f MB, %.2f times the text in UTF-8 (%.1f MB), "
                    "%.2f times it in UTF-16 (%.1f MB)\n",
            read, platform::PdfTextIndex::defaultWorkerCount(), bytes / 1e6, bytes / utf8, utf8 / 1e6, bytes / utf16,
            utf16 / 1e6);
        std::printf("  resident memory %.1f MB before, %.1f MB with the index read\n", before, residentMegabytes());
    }
    std::printf("  and %.1f MB once it is gone\n", residentMegabytes());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("book.pdf"));
    if (!QFile::exists(path) && !DenseBook::write(path, pageCount))
        return 1;
    const int pages = platform::PdfDocument::open(path)->pageCount();
    std::printf("a book of %d dense pages, %.1f MB; %d processors, %d index workers\n", pages,
        double(QFile(path).size()) / 1e6, QThread::idealThreadCount(), platform::PdfTextIndex::defaultWorkerCount());

    measureFirstSearches(path, pages, QStringLiteral("fjellet"));
    {
        const std::unique_ptr<SearchViewController> search = shownSearch(path);
        Heartbeat heartbeat;
        searchOnce(*search, DenseBook::rareWord(), heartbeat);
        measureLaterSearches(*search,
            { QStringLiteral("fjellet"), DenseBook::rareWord(), QStringLiteral("på toppen"),
                QStringLiteral("konfigurasjonsfilen"), QStringLiteral("driftsstans") });
    }
    measureCancel(path, QStringLiteral("fjellet"));
    measureIndex(path);
    return 0;
}
