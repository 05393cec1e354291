// Turning through a 1,000-page book in the second engine's view, as the viewer window shows it: a book whose
// page tree counts no pages opens there after its alert, and the next-page action turns page after page, at
// zoom 1.5 (where it opens) and at 4.0. Each turn renders its page at once on the main thread and hands the
// image to the window; its time runs from the action until the window holds the new page's image. The
// resident memory is sampled every 100 turns: it should stay flat, since nothing is cached between pages.
// Run it with a private keyring session (scripts/run-with-keyring.sh), as the tests are.
#include "Measurements.h"
#include "SignedInReader.h"

#include "app/AppDelegate.h"
#include "app/FileManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "viewer/AltPDFView.h"
#include "viewer/BookViewerWindowController.h"
#include "windows/MainWindowWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace
{

constexpr int pageCount = 1000;
constexpr int sampleEvery = 100;

bool writeUncountedBook(const QString& path)
{
    const QByteArray pdf = standin::SampleLibrary::withUncountedPageTree(
        standin::SampleLibrary::book(
            9002, QStringLiteral("Tusen sider"), QStringLiteral("Ola Nordmann"), QStringLiteral("Bokmål"), pageCount)
            .pdf,
        pageCount);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

// Turns from the first page to the last; prints the time per turn and the memory along the way.
bool turnThrough(BookViewerWindowController* viewer, const char* name)
{
    viewer->gotoPageNumber(1);
    QApplication::processEvents();
    QLabel* image = viewer->altImageView();
    std::vector<double> milliseconds;
    std::vector<double> resident { bench::residentMegabytes() };
    QElapsedTimer timer;
    for (int page = 2; page <= pageCount; ++page) {
        const qint64 before = image->pixmap().cacheKey();
        timer.start();
        viewer->actionNextPage();
        const bool shown = image->pixmap().cacheKey() != before;
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!shown || viewer->currentPageNumber() != page) {
            std::fprintf(stderr, "page %d was not shown\n", page);
            return false;
        }
        // What the event loop would do between two presses of the button.
        QApplication::processEvents();
        if (page % sampleEvery == 0)
            resident.push_back(bench::residentMegabytes());
    }
    std::printf("%s: %zu turns, image %dx%d px; per turn median %.2f ms, p95 %.2f ms, max %.2f ms\n", name,
        milliseconds.size(), image->pixmap().width(), image->pixmap().height(), bench::quantile(milliseconds, 0.5),
        bench::quantile(milliseconds, 0.95), bench::quantile(milliseconds, 1.0));
    std::printf("%s: resident MB every %d turns:", name, sampleEvery);
    for (double mb : resident)
        std::printf(" %.0f", mb);
    std::printf("\n");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bench::SignedInReader reader(argc, argv);
    AppDelegate& delegate = reader.delegate;
    MainWindowWindowController* library = reader.library;

    Book* book = bench::addProductWithBook(delegate, 600, 6001, QStringLiteral("Tusen sider"));
    Product* product = book->parentProduct();
    if (!writeUncountedBook(delegate.fileManager()->bookFileURLForBook(book).toLocalFile()))
        return 1;
    book->setDownloaded(true);

    // The alert that comes before the second engine's view is answered as soon as it shows.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && !box->buttons().isEmpty())
            box->buttons().first()->click();
    });
    answer.start(50);
    QElapsedTimer opening;
    opening.start();
    library->openProduct(product, false);
    answer.stop();
    BookViewerWindowController* viewer = library->bookViewerWindowControllers().front();
    if (!viewer->altView() || viewer->altView()->pageCount() != pageCount) {
        std::fprintf(stderr, "the book did not open in the second engine's view\n");
        return 1;
    }
    // The page to open shows after a pause.
    if (!bench::waitUntil([viewer] { return !viewer->currentPageString().isEmpty(); }))
        return 1;
    std::printf("opened in the second engine's view (%d pages), the alert and the pause before the first page "
                "included, in %.0f ms\n",
        viewer->altView()->pageCount(), double(opening.nsecsElapsed()) / 1e6);
    viewer->window()->resize(900, 1000);

    bool ok = turnThrough(viewer, "zoom 1.5");
    for (int step = 0; step < 5; ++step)
        viewer->actionZoomIn();
    ok = ok && viewer->altView()->zoomFactor() == 4.0 && turnThrough(viewer, "zoom 4.0");
    std::printf("peak resident %.0f MB\n", bench::peakResidentMegabytes());
    viewer->performClose();
    bench::forgetBenchUser();
    return ok ? 0 : 1;
}
