// The library window with 2,000 products whose covers are 600x900 images: the time from the end of
// a synchronisation to the reloaded list on screen, the time of one scroll step (one wheel notch),
// and the memory after both lists have been scrolled from end to end, against an empty library.
// The scrolling runs while four other processes keep four cores busy, each spinning in a loop of its
// own, and each step includes what the event loop delivers between wheel notches (covers decoded on the
// worker threads meanwhile). Beside each step's time, the time the main thread ran in it: on a machine
// with more runnable threads than cores the rest is spent waiting for one.
// Run it with a private keyring session (scripts/run-with-keyring.sh), as the tests are.
#include "Measurements.h"
#include "SignedInReader.h"

#include "app/AppDelegate.h"
#include "app/Common.h"
#include "app/FileManager.h"
#include "app/StateManager.h"
#include "model/Book.h"
#include "model/EntityDescriptionWithEmptyStrings.h"
#include "model/Product.h"
#include "model/User.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/CollectionView.h"
#include "server/SyncManager.h"
#include "windows/MainWindowWindowController.h"
#include "windows/ProductImageCache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int productCount = 2000;
constexpr int distinctCovers = 40;
constexpr int wheelNotch = 3; // lines per notch, as the desktop scrolls

struct Steps {
    std::vector<double> milliseconds;
    // The part of each step that the main thread spent running, not waiting for a core.
    std::vector<double> cpuMilliseconds;
    void print(const char* name)
    {
        std::sort(milliseconds.begin(), milliseconds.end());
        double sum = 0;
        for (double m : milliseconds)
            sum += m;
        const auto at
            = [](const std::vector<double>& sorted, double q) { return sorted[size_t(q * double(sorted.size() - 1))]; };
        std::printf("%-34s %5zu steps  mean %6.2f ms  median %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n",
            name, milliseconds.size(), sum / double(milliseconds.size()), at(milliseconds, 0.5), at(milliseconds, 0.95),
            at(milliseconds, 0.99), milliseconds.back());
        std::sort(cpuMilliseconds.begin(), cpuMilliseconds.end());
        std::printf("%-34s %5s        main thread running: median %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", "", "",
            at(cpuMilliseconds, 0.5), at(cpuMilliseconds, 0.99), cpuMilliseconds.back());
    }
};

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Processes that keep cores busy for as long as the object lives.
class BusyCores
{
public:
    explicit BusyCores(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin * 6364136223846793005UL + 1;
            }
            m_children.push_back(child);
        }
    }
    ~BusyCores()
    {
        for (const pid_t child : m_children) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_children;
};

// Scrolls the list from the top to the bottom one wheel notch at a time: each step moves the list, lets
// the event loop deliver what has arrived (covers decoded meanwhile) and paints.
Steps scrollEndToEnd(platform::CollectionView* view, QWidget* window)
{
    Steps steps;
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    QApplication::processEvents();
    QElapsedTimer timer;
    while (bar->value() < bar->maximum()) {
        timer.start();
        const double cpuStart = threadCpuMilliseconds();
        bar->setValue(bar->value() + wheelNotch * bar->singleStep());
        QApplication::processEvents();
        window->repaint();
        steps.milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        steps.cpuMilliseconds.push_back(threadCpuMilliseconds() - cpuStart);
    }
    return steps;
}

// A cover as the service sends them: a PNG with a coloured page, a frame and the title.
QByteArray paintCover(int number)
{
    QImage image(600, 900, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((number * 37) % 360, 140, 150));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 8));
    painter.drawRect(40, 40, 520, 820);
    QFont font = painter.font();
    font.setPixelSize(64);
    painter.setFont(font);
    painter.drawText(QRect(60, 200, 480, 400), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Bok nummer %1").arg(number));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    bench::SignedInReader reader(argc, argv);
    AppDelegate& delegate = reader.delegate;
    MainWindowWindowController* library = reader.library;
    QWidget* window = library->window();
    window->resize(960, 720);
    window->repaint();
    QApplication::processEvents();
    const double emptyMegabytes = bench::residentMegabytes();

    // The covers, already fetched: 600x900 images, a few dozen different ones among 2,000 files.
    std::vector<QByteArray> covers;
    for (int i = 0; i < distinctCovers; ++i)
        covers.push_back(paintCover(i));

    // A synchronisation brings 2,000 products; the window does not follow the store meanwhile.
    platform::NotificationCenter::defaultCenter().post(notifSyncStarted);
    User* user = delegate.stateManager()->loggedInUser();
    platform::ObjectContext* context = delegate.managedObjectContext();
    for (int i = 0; i < productCount; ++i) {
        auto* product = static_cast<Product*>(context->insertNewObject(Product::entityName));
        product->fillWithEmptyStrings();
        product->setDbid(10000 + i);
        product->setType(i % 50 == 0 ? 2 : 1);
        product->setTitle(QStringLiteral("Tittel %1").arg(productCount - i, 4, 10, QChar('0')));
        product->setLastUsed(1700000000 + (i % 97));
        auto* book = insertNewObjectWithEmptyStrings<Book>(context);
        book->setDbid(100000 + i);
        book->setLanguage(QStringLiteral("Bokmål"));
        book->setLatestElementSetVersion(i % 3);
        book->setParentProduct(product);
        product->setOwner(user);
        QFile file(delegate.fileManager()->productImageFileURL(product, QStringLiteral("hi")).toLocalFile());
        file.open(QIODevice::WriteOnly);
        file.write(covers[size_t(i % distinctCovers)]);
    }

    QElapsedTimer timer;
    timer.start();
    platform::NotificationCenter::defaultCenter().post(notifSyncFinished);
    window->repaint();
    const double reload = double(timer.nsecsElapsed()) / 1e6;
    std::printf("products listed: %zu (of %d; every 50th is not a book)\n", library->products().size(), productCount);
    std::printf("%-34s %8.2f ms  (goal < 100 ms)\n", "notifSyncFinished to list painted", reload);

    timer.start();
    library->reloadProducts();
    window->repaint();
    std::printf("%-34s %8.2f ms\n", "reload with covers cached", double(timer.nsecsElapsed()) / 1e6);

    {
        const BusyCores busy(4);
        Steps list = scrollEndToEnd(library->collectionView(), window);
        list.print("scroll step, list (goal p99 < 16 ms)");
        Steps again = scrollEndToEnd(library->collectionView(), window);
        again.print("scroll step, list, second pass");

        library->actionEditButton();
        QApplication::processEvents();
        Steps edit = scrollEndToEnd(library->editCollectionView(), window);
        edit.print("scroll step, edit list");
    }
    library->actionEditDoneButton();
    QApplication::processEvents();

    const double fullMegabytes = bench::residentMegabytes();
    std::printf("%-34s %8.1f MB\n", "memory, empty library", emptyMegabytes);
    std::printf("%-34s %8.1f MB\n", "memory, after both lists", fullMegabytes);
    std::printf("%-34s %8.1f MB  (goal < 100 MB)\n", "memory above the empty library", fullMegabytes - emptyMegabytes);
    std::printf("%-34s %8.1f MB  (limit %.0f MB)\n", "cover cache", double(ProductImageCache::shared().totalCost()) / 1048576.0,
                double(ProductImageCache::shared().costLimit()) / 1048576.0);
    std::printf("%-34s %8zu\n", "item widgets in the list",
                size_t(library->collectionView()->findChildren<platform::CollectionViewItem*>().size()));
    bench::forgetBenchUser();
    return 0;
}
