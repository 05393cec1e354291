// Closing the search popover while the text index is being read, as closing a viewer window does: the
// popover's controller is destroyed 400 ms into the first search of a generated 300-page book (DenseBook.h),
// with no other thread busy, then with 4 and 8 threads of the process spinning at the main thread's priority,
// which take the processors from the index's workers of lower priority. It prints, over the rounds, the
// main thread's stall in the close, the destruction of the controller (goal: under 16 ms with 8 busy
// threads), and how much of the worst one the main thread ran: the rest it waited, for a worker or for a
// processor.
//
// Usage: bench_search_close [book.pdf]: the book is written to that file, or read from it when it exists.
#include "DenseBook.h"
#include "SearchMeasurements.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

namespace
{

using namespace bench;

constexpr int pageCount = 300;
constexpr int rounds = 9;
constexpr double closeAfterMilliseconds = 400;

// Threads that keep processors busy for as long as the object lives, at the priority the main thread has.
class BusyThreads
{
public:
    explicit BusyThreads(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                unsigned long spin = 1;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin * 6364136223846793005UL + 1;
                m_sink += spin;
            });
    }
    ~BusyThreads()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<unsigned long> m_sink = 0;
    std::vector<std::thread> m_threads;
};

struct Close {
    double took = 0;
    double ran = 0;
};

// The time the close takes and what the main thread ran of it; none when the search ended before it.
std::optional<Close> closeMidIndex(const QString& path)
{
    std::unique_ptr<SearchViewController> search = shownSearch(path);
    // A word the book does not hold: the search goes through every page.
    search->searchField()->setText(DenseBook::rareWord());
    search->actionSearch();
    QElapsedTimer timer;
    timer.start();
    sleepUntil([&] { return milliseconds(timer) > closeAfterMilliseconds; });
    if (!search->isFinding()) {
        std::printf("the search ended before the close\n");
        return std::nullopt;
    }
    const double ranBefore = threadProcessorMilliseconds();
    timer.restart();
    search.reset();
    return Close { milliseconds(timer), threadProcessorMilliseconds() - ranBefore };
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
    std::printf("a book of %d dense pages; %d processors, %d index workers at a lower priority; %d rounds each\n",
        platform::PdfDocument::open(path)->pageCount(), QThread::idealThreadCount(),
        platform::PdfTextIndex::defaultWorkerCount(), rounds);
    for (const int busy : { 0, 4, 8 }) {
        const BusyThreads threads(busy);
        Figures close;
        Close worst;
        for (int round = 0; round < rounds; ++round)
            if (const std::optional<Close> measured = closeMidIndex(path)) {
                close.values.push_back(measured->took);
                if (measured->took >= worst.took)
                    worst = *measured;
            }
        std::printf("%d busy threads: close %6.2f ms median, %6.2f ms worst%s, of which the main thread ran %.2f ms\n",
            busy, close.median(), close.worst(), busy == 8 ? " (goal under 16)" : "", worst.ran);
    }
    return 0;
}
