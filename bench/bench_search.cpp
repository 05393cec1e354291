// The search popover on a generated book of 1,000 pages: the time to the first result row, the whole search
// against a plain Poppler-qt6 loop over the same pages, the main thread's longest stall while the search runs
// (a 1 ms heartbeat timer) and how much of it the main thread ran, and how long a cancel takes to take effect
// (until the worker is gone). A first search reads the text of a document nothing was read from yet (a fresh
// controller each run); a later search on the same document reads the text read then. Each figure is the
// median of seven runs, with the worst run beside it.
#include "SearchMeasurements.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace
{

using namespace bench;

constexpr int pageCount = 1000;
constexpr int runs = 7;

struct Measured {
    Figures firstRow, total, ratio, processorRatio, stall, stallRunning;
    void add(const Search& search, double plain, double plainProcessor)
    {
        firstRow.values.push_back(search.firstRow);
        total.values.push_back(search.total);
        ratio.values.push_back(search.total / plain);
        processorRatio.values.push_back(search.processor / plainProcessor);
        stall.values.push_back(search.longestStall);
        stallRunning.values.push_back(search.longestStallRunning);
    }
    void print(const char* what) const
    {
        std::printf("  %s\n", what);
        if (firstRow.median() >= 0)
            std::printf(
                "    first result row             %8.1f ms  (worst %.1f)\n", firstRow.median(), firstRow.worst());
        std::printf("    whole search                 %8.1f ms  (worst %.1f)\n", total.median(), total.worst());
        std::printf("    whole search / plain loop    %8.2f     (worst %.2f; goal at most 1.5)\n", ratio.median(),
            ratio.worst());
        std::printf("    the same in processor time   %8.2f     (worst %.2f)\n", processorRatio.median(),
            processorRatio.worst());
        std::printf("    longest main-thread stall    %8.1f ms  (worst %.1f; goal under 50), of which it ran %.1f ms\n",
            stall.median(), stall.worst(), stallRunning.median());
    }
};

void measure(const QString& path, const QString& text)
{
    Measured first, later;
    Figures plain;
    int plainHits = 0, hits = 0;
    size_t pages = 0;
    Heartbeat heartbeat;
    for (int run = 0; run < runs; ++run) {
        // In turn, so that a change of the machine's pace meets both alike; the ratio is taken run by run.
        const std::unique_ptr<SearchViewController> search = shownSearch(path);
        Search ours;
        QElapsedTimer timer;
        if (run % 2)
            ours = searchOnce(*search, text, heartbeat);
        const double processorAtStart = processorMilliseconds();
        timer.start();
        plainHits = plainSearch(path, text);
        plain.values.push_back(milliseconds(timer));
        const double plainProcessor = processorMilliseconds() - processorAtStart;
        if (run % 2 == 0)
            ours = searchOnce(*search, text, heartbeat);
        first.add(ours, plain.values.back(), plainProcessor);
        later.add(searchOnce(*search, text, heartbeat), plain.values.back(), plainProcessor);
        hits = hitsOf(*search);
        pages = search->searchResultItems().size();
    }
    std::printf("\"%s\": %d hits on %zu pages (plain loop: %d hits)\n", qPrintable(text), hits, pages, plainHits);
    std::printf("  plain Poppler-qt6 loop         %8.1f ms  (worst %.1f)\n", plain.median(), plain.worst());
    first.print("first search");
    later.print("a later search on the same document");
}

// Cancels a first search somewhere in the first half of the book.
void measureCancel(const QString& path, const QString& text)
{
    Figures cancel;
    for (int run = 0; run < runs; ++run) {
        const std::unique_ptr<SearchViewController> search = shownSearch(path);
        if (const std::optional<double> took = cancelAfter(*search, text, 10 + 8 * run))
            cancel.values.push_back(*took);
    }
    if (!cancel.values.empty())
        std::printf("cancel to the worker gone          %8.2f ms  (worst %.2f; goal under 100)\n", cancel.median(),
            cancel.worst());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    if (!bench::writeBook(path, pageCount))
        return 1;
    std::printf("a book of %d pages, %.1f MB\n", platform::PdfDocument::open(path)->pageCount(),
        double(QFile(path).size()) / 1e6);
    measure(path, QStringLiteral("fjellet"));
    measure(path, QStringLiteral("ingensteds"));
    measureCancel(path, QStringLiteral("fjellet"));
    return 0;
}
