#include "platform/pdf/PdfTextIndex.h"
#include "tests/support/PdfFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The threads of the process before a test starts its own: one is started and ended first, so that a
// sanitizer's thread, which starts with the first, is among them.
int threadsBeforeTheWorkers()
{
    std::thread([] {}).join();
    return threadCount();
}

} // namespace

// A worker that cannot go on holds up nobody, as one of low priority that gets no processor must not: the
// index is destroyed at once, and the worker finishes on its own once it can. Here the worker opens a pipe
// in place of the file, which waits until something opens the pipe for writing; should the destruction wait
// for the worker, the pipe is opened after a while, so that the test fails rather than hangs.
TEST(PdfTextIndex, IsDestroyedWithoutWaitingForAWorkerThatCannotGoOn)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("book.pdf")));
    ASSERT_EQ(mkfifo(path.constData(), 0600), 0);
    const int threadsBefore = threadsBeforeTheWorkers();
    std::atomic<bool> destroyed = false;
    std::atomic<bool> letGoBeforeTheDestructionEnded = false;
    std::thread letGo([&] {
        QElapsedTimer waited;
        waited.start();
        while (!destroyed && waited.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        letGoBeforeTheDestructionEnded = !destroyed;
        // Fails until the worker waits in its opening, which this opening then ends: it finds no document.
        while (waited.elapsed() < 20000) {
            const int pipe = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (pipe >= 0) {
                ::close(pipe);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    {
        platform::PdfTextIndex index(QFile::decodeName(path), 1);
        index.start();
    }
    destroyed = true;
    letGo.join();
    EXPECT_FALSE(letGoBeforeTheDestructionEnded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() == threadsBefore; }, 10000));
}

// Workers still reading pages when the index goes finish with the memory they share, which the last of them
// frees (a sanitized build sees any use of it after that).
TEST(PdfTextIndex, WorkersReadingWhenTheIndexGoesFinishOnTheirOwn)
{
    PdfFixture fixture(600);
    const QString path = fixture.path();
    const int threadsBefore = threadsBeforeTheWorkers();
    for (int round = 0; round < 5; ++round) {
        platform::PdfTextIndex index(path, 4);
        index.start();
        const std::atomic<bool> never = false;
        ASSERT_NE(index.page(round * 20, never), nullptr);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() == threadsBefore; }, 10000));
}
