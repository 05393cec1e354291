// How often reading writes the store: the page read is stored once a page has stayed on screen a moment, so a run
// through the pages is a few saves, while a reader who stays on each page has each one saved. Counted from the
// store file's own change counter, which every committed write raises, while the viewer stays the active window.
// Run it with a private keyring session (scripts/run-with-keyring.sh), as the tests are.
#include "SignedInReader.h"

#include "app/FileManager.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/store/ObjectContext.h"
#include "viewer/BookViewerWindowController.h"
#include "windows/MainWindowWindowController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cstdio>

namespace
{

constexpr int bookPages = 130;

// Committed writes so far: the counter in the SQLite file's header.
quint32 writesTo(const QString& storeFile)
{
    QFile file(storeFile);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
        return 0;
    const QByteArray bytes = file.read(4);
    return bytes.size() == 4 ? qFromBigEndian<quint32>(bytes.constData()) : 0;
}

void wait(int milliseconds)
{
    bool done = false;
    QTimer::singleShot(milliseconds, [&] { done = true; });
    bench::waitUntil([&] { return done; });
}

// Turns `pages` pages on, one every `interval` milliseconds, then waits until the last one has been saved; prints
// the saves during the turning and after it.
void run(BookViewerWindowController* viewer, const QString& storeFile, const char* name, int pages, int interval)
{
    const quint32 before = writesTo(storeFile);
    QElapsedTimer timer;
    timer.start();
    for (int page = 1; page <= pages; ++page) {
        viewer->gotoNextPage();
        wait(int(qint64(page) * interval - timer.elapsed()));
    }
    const quint32 during = writesTo(storeFile) - before;
    const qint64 turning = timer.elapsed();
    const qint32 last = viewer->currentPageNumber();
    bench::waitUntil([&] { return viewer->book()->currentPage() == last; });
    wait(2000);
    std::printf("%-44s %3d pages in %5.1f s: %3u saves while turning, %3u in all; stored page %d of %d\n", name, pages,
        double(turning) / 1000.0, during, writesTo(storeFile) - before, viewer->book()->currentPage(), last);
}

} // namespace

int main(int argc, char** argv)
{
    bench::SignedInReader reader(argc, argv);
    AppDelegate& delegate = reader.delegate;
    Book* book = bench::addProductWithBook(delegate, 500, 5001, QStringLiteral("Lang bok"));
    bench::writeBook(delegate.fileManager()->bookFileURLForBook(book).toLocalFile(), bookPages);
    book->setDownloaded(true);
    book->setCurrentPage(1);
    delegate.saveData();
    const QString storeFile
        = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/lomacdt");

    reader.library->openProduct(book->parentProduct(), false);
    BookViewerWindowController* viewer = reader.library->bookViewerWindowControllers().front();
    bench::waitUntil([&] { return viewer->pdfDocument() != nullptr; });
    viewer->window()->activateWindow();
    // Past the delayed jumps to the page to open, and the first page's own save.
    wait(2500);

    run(viewer, storeFile, "a run at 5 pages a second", 100, 200);
    run(viewer, storeFile, "a run at 2 pages a second", 10, 500);
    run(viewer, storeFile, "reading, a page every 1.5 seconds", 10, 1500);

    viewer->performClose();
    bench::forgetBenchUser();
    return 0;
}
