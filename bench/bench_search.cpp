// The search popover on a generated book of 1,000 pages: the time to the first result row, the whole search
// against a plain Poppler-qt6 loop over the same pages, the main thread's longest stall while the search runs
// (a 1 ms heartbeat timer), and how long a cancel takes to take effect (until the worker is gone). Each figure
// is the median of seven runs, with the worst run beside it.
#include "Measurements.h"
#include "platform/pdf/PdfDocument.h"
#include "viewer/SearchResultItem.h"
#include "viewer/SearchViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <poppler-qt6.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int pageCount = 1000;
constexpr int runs = 7;

struct Figures {
    std::vector<double> values;
    double median() const { return bench::quantile(values, 0.5); }
    double worst() const { return bench::quantile(values, 1.0); }
};

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The processor time of the whole process so far, every thread counted: less at the mercy of other
// processes on a busy machine than the time on the clock.
double processorMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The engine called directly: open the file, search every page; the number of hits.
int plainSearch(const QString& path, const QString& text)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    int hits = 0;
    for (int i = 0; i < document->numPages(); ++i)
        hits += int(document->page(i)->search(text, Poppler::Page::IgnoreCase).size());
    return hits;
}

struct Heartbeat {
    QTimer timer;
    QElapsedTimer clock;
    double longestGap = 0;
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestGap = std::max(longestGap, milliseconds(clock));
            clock.restart();
        });
    }
    void start()
    {
        longestGap = 0;
        clock.start();
        timer.start();
    }
    void stop() { timer.stop(); }
};

// Sleeps between events, waking at least every 5 ms to look at the condition: a loop that polls for events
// would take the processor from the search it waits for.
void sleepUntil(const std::function<bool()>& condition)
{
    QTimer tick;
    tick.start(5);
    while (!condition())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int hitsOf(const SearchViewController& search)
{
    int hits = 0;
    for (const SearchResultItem& item : search.searchResultItems())
        hits += item.numberOfResults();
    return hits;
}

// One search, timed through the popover's controller: until its first row shows and until it ends.
struct Search {
    double firstRow = -1;
    double total = 0;
    double processor = 0;
    double longestStall = 0;
};

Search searchOnce(SearchViewController& search, const QString& text, Heartbeat& heartbeat)
{
    Search result;
    QElapsedTimer timer;
    const auto connection = QObject::connect(search.tableView()->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (result.firstRow < 0)
            result.firstRow = milliseconds(timer);
    });
    search.searchField()->setText(text);
    heartbeat.start();
    const double processorAtStart = processorMilliseconds();
    timer.start();
    search.actionSearch();
    sleepUntil([&] { return !search.isFinding(); });
    result.total = milliseconds(timer);
    result.processor = processorMilliseconds() - processorAtStart;
    heartbeat.stop();
    QObject::disconnect(connection);
    result.longestStall = heartbeat.longestGap;
    return result;
}

void measure(const QString& path, SearchViewController& search, const QString& text)
{
    Figures firstRow, total, plain, ratio, processorRatio, stall;
    int plainHits = 0;
    Heartbeat heartbeat;
    for (int run = 0; run < runs; ++run) {
        // In turn, so that a change of the machine's pace meets both alike; the ratio is taken run by run.
        Search ours;
        QElapsedTimer timer;
        if (run % 2)
            ours = searchOnce(search, text, heartbeat);
        const double processorAtStart = processorMilliseconds();
        timer.start();
        plainHits = plainSearch(path, text);
        plain.values.push_back(milliseconds(timer));
        const double plainProcessor = processorMilliseconds() - processorAtStart;
        if (run % 2 == 0)
            ours = searchOnce(search, text, heartbeat);
        firstRow.values.push_back(ours.firstRow);
        total.values.push_back(ours.total);
        ratio.values.push_back(ours.total / plain.values.back());
        processorRatio.values.push_back(ours.processor / plainProcessor);
        stall.values.push_back(ours.longestStall);
    }
    std::printf("\"%s\": %d hits on %zu pages (plain loop: %d hits)\n", qPrintable(text), hitsOf(search),
                search.searchResultItems().size(), plainHits);
    if (firstRow.median() >= 0)
        std::printf("  first result row               %8.1f ms  (worst %.1f)\n", firstRow.median(), firstRow.worst());
    std::printf("  whole search                   %8.1f ms  (worst %.1f)\n", total.median(), total.worst());
    std::printf("  plain Poppler-qt6 loop         %8.1f ms  (worst %.1f)\n", plain.median(), plain.worst());
    std::printf("  whole search / plain loop      %8.2f     (worst %.2f; goal at most 1.5)\n", ratio.median(),
                ratio.worst());
    std::printf("  the same in processor time     %8.2f     (worst %.2f)\n", processorRatio.median(),
                processorRatio.worst());
    std::printf("  longest main-thread stall      %8.1f ms  (worst %.1f; goal under 50)\n", stall.median(),
                stall.worst());
}

void measureCancel(SearchViewController& search, const QString& text)
{
    Figures cancel;
    for (int run = 0; run < runs; ++run) {
        search.searchField()->setText(text);
        search.actionSearch();
        // Somewhere in the first half of the book.
        QElapsedTimer timer;
        timer.start();
        sleepUntil([&] { return milliseconds(timer) > 10 + 8 * run; });
        if (!search.isFinding()) {
            std::printf("the search ended before its cancel\n");
            continue;
        }
        timer.restart();
        search.cancelSearch();
        cancel.values.push_back(milliseconds(timer));
        if (search.isFinding())
            std::printf("the search still runs after its cancel\n");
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
    std::shared_ptr<platform::PdfDocument> document = platform::PdfDocument::open(path);
    std::printf("a book of %d pages, %.1f MB\n", document->pageCount(), double(QFile(path).size()) / 1e6);
    SearchViewController search(document, nullptr);
    search.resize(300, 300);
    search.show();
    QApplication::processEvents();

    measure(path, search, QStringLiteral("fjellet"));
    measure(path, search, QStringLiteral("ingensteds"));
    measureCancel(search, QStringLiteral("fjellet"));
    return 0;
}
