// What the search benchmarks share: the plain engine loop they compare with, a heartbeat on the main thread
// whose longest gap is the longest stall, and one search timed through the popover's controller.
#pragma once

#include "Measurements.h"
#include "platform/pdf/PdfDocument.h"
#include "viewer/SearchResultItem.h"
#include "viewer/SearchViewController.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

#include <poppler-qt6.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace bench
{

struct Figures {
    std::vector<double> values;
    double median() const { return quantile(values, 0.5); }
    double worst() const { return quantile(values, 1.0); }
};

inline double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The processor time of the whole process so far, every thread counted: less at the mercy of other
// processes on a busy machine than the time on the clock.
inline double processorMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The engine called directly on one thread: open the file, search every page; the number of hits.
inline int plainSearch(const QString& path, const QString& text)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    int hits = 0;
    for (int i = 0; i < document->numPages(); ++i)
        hits += int(document->page(i)->search(text, Poppler::Page::IgnoreCase).size());
    return hits;
}

// The main thread's processor time so far: how much of a stall it spent working rather than waiting for a
// processor.
inline double threadProcessorMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Heartbeat {
    QTimer timer;
    QElapsedTimer clock;
    double ranAtBeat = 0;
    double longestGap = 0;
    // What the main thread ran during the longest gap.
    double longestGapRunning = 0;
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const double ran = threadProcessorMilliseconds();
            if (milliseconds(clock) > longestGap) {
                longestGap = milliseconds(clock);
                longestGapRunning = ran - ranAtBeat;
            }
            ranAtBeat = ran;
            clock.restart();
        });
    }
    void start()
    {
        longestGap = longestGapRunning = 0;
        ranAtBeat = threadProcessorMilliseconds();
        clock.start();
        timer.start();
    }
    void stop() { timer.stop(); }
};

// Sleeps between events, waking at least every 5 ms to look at the condition: a loop that polls for events
// would take the processor from the search it waits for.
inline void sleepUntil(const std::function<bool()>& condition)
{
    QTimer tick;
    tick.start(5);
    while (!condition())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

inline int hitsOf(const SearchViewController& search)
{
    int hits = 0;
    for (const SearchResultItem& item : search.searchResultItems())
        hits += item.numberOfResults();
    return hits;
}

// The popover's controller over a document of its own, as a viewer opening the file has it: nothing of the
// file's text read yet.
inline std::unique_ptr<SearchViewController> shownSearch(const QString& path)
{
    auto search = std::make_unique<SearchViewController>(platform::PdfDocument::open(path), nullptr);
    search->resize(300, 300);
    search->show();
    QApplication::processEvents();
    return search;
}

// One search, timed through the popover's controller: until its first row shows and until it ends.
struct Search {
    double firstRow = -1;
    double total = 0;
    double processor = 0;
    double longestStall = 0;
    double longestStallRunning = 0;
};

inline Search searchOnce(SearchViewController& search, const QString& text, Heartbeat& heartbeat)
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
    result.longestStallRunning = heartbeat.longestGapRunning;
    return result;
}

// Starts a search, cancels it after that many milliseconds and hands back how long the cancel took; none
// when the search ended first.
inline std::optional<double> cancelAfter(SearchViewController& search, const QString& text, double after)
{
    search.searchField()->setText(text);
    search.actionSearch();
    QElapsedTimer timer;
    timer.start();
    sleepUntil([&] { return milliseconds(timer) > after; });
    if (!search.isFinding()) {
        std::printf("the search ended before its cancel\n");
        return std::nullopt;
    }
    timer.restart();
    search.cancelSearch();
    const double cancel = milliseconds(timer);
    if (search.isFinding())
        std::printf("the search still runs after its cancel\n");
    return cancel;
}

} // namespace bench
