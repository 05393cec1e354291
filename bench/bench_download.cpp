// A 200 MB file downloaded from the stand-in service on 127.0.0.1 by FileDownload and by `curl -o`, in turn,
// several times in one run. The service runs in a child process, so that its memory and its threads stay
// out of what is measured. Each run is timed from the start of the request to the whole file on the disk:
// for FileDownload that includes its fsync before it reports the end; curl's time is also shown with the
// same fsync after it. The memory growth is the downloading process's peak resident size during the
// download above its resident size before it.
#include "Measurements.h"

#include "platform/Settings.h"
#include "platform/net/FileDownload.h"
#include "platform/net/FileDownloadDelegate.h"
#include "tools/standin/StandinService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Every byte the service sends; main also requires both downloads to bring exactly this many
// bytes, and prints it divided by 1048576 as whole megabytes.
constexpr qint64 fileBytes = 200LL * 1024 * 1024;
constexpr int rounds = 5;
const QString filePath = QStringLiteral("/files/big.bin");

// Serves the file until the parent closes the pipe; writes the port it listens on to the pipe first.
int serve(int argc, char** argv, int toParent, int fromParent)
{
    QGuiApplication application(argc, argv);
    // The size is a multiple of four, so filling it as quint32 values below covers every byte, and
    // the fixed seed gives the same content in every run.
    QByteArray bytes(fileBytes, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / qsizetype(sizeof(quint32)));
    const platform::Settings settings = platform::Settings::compiledIn();
    standin::StandinService service(settings.clientNonce, settings.checkTemplate);
    service.script(filePath, standin::Answer::file("application/octet-stream", bytes));
    // A port of 0 marks a failed start; it is still written so the parent's blocking read returns
    // and can report the failure.
    quint16 port = service.start() ? service.port() : 0;
    if (write(toParent, &port, sizeof port) != ssize_t(sizeof port) || port == 0)
        return 1;
    char ignored;
    // Blocks until the parent closes its end of the pipe (read returns 0) or the read fails, which
    // keeps this process and the service alive for all rounds.
    while (read(fromParent, &ignored, 1) > 0) { }
    return 0;
}

struct Run {
    // Both this time and firstByteMilliseconds are measured from when the request starts.
    double milliseconds = 0; // request to the whole file on the disk
    double firstByteMilliseconds = 0; // request to the answer's head
    // For FileDownload this is the time from the last data callback to downloadDidFinish; for curl
    // it is a separate fsync done after curl has exited.
    double syncMilliseconds = 0; // the fsync at the end
    // Peak resident size during the download minus the resident size before it; only
    // withFileDownload sets it.
    double growthMegabytes = 0;
    qint64 bytes = 0;
};

class Delegate : public platform::FileDownloadDelegate
{
public:
    QEventLoop loop;
    QElapsedTimer timer;
    Run run;
    // Time of the most recent data callback, so downloadDidFinish can split its time: for example,
    // last data at 900 ms and finish at 960 ms gives a sync of 60 ms.
    double lastData = 0;
    bool failed = false;

    void downloadDidReceiveResponse(platform::FileDownload*, qint64) override
    {
        run.firstByteMilliseconds = double(timer.nsecsElapsed()) / 1e6;
    }
    void downloadDidReceiveDataOfLength(platform::FileDownload*, quint64 length) override
    {
        run.bytes += qint64(length);
        lastData = double(timer.nsecsElapsed()) / 1e6;
    }
    void downloadDidFinish(platform::FileDownload*) override
    {
        run.milliseconds = double(timer.nsecsElapsed()) / 1e6;
        run.syncMilliseconds = run.milliseconds - lastData;
        // Ends the exec() in withFileDownload; each outcome quits the loop exactly once.
        loop.quit();
    }
    void downloadDidFailWithError(platform::FileDownload*, const platform::Error& error) override
    {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(error.message));
        failed = true;
        loop.quit();
    }
};

Run withFileDownload(const QUrl& url, const QString& destination)
{
    const double before = bench::residentMegabytes();
    // Resetting the peak here keeps earlier rounds and the curl run from counting toward this
    // download's peak.
    bench::resetPeakResident();
    Delegate delegate;
    // The timer starts before the FileDownload is constructed, so all the times above include
    // setting up the request.
    delegate.timer.start();
    platform::FileDownload download(url, &delegate);
    download.setDestination(destination, true);
    // Runs until downloadDidFinish or downloadDidFailWithError quits the loop.
    delegate.loop.exec();
    delegate.run.growthMegabytes = bench::peakResidentMegabytes() - before;
    if (delegate.failed)
        delegate.run.bytes = 0;
    return delegate.run;
}

double fsyncMilliseconds(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    // The file already exists because curl wrote it; opening it write-only is enough for fsync to
    // flush its data.
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY);
    if (fd < 0 || fsync(fd) != 0)
        std::fprintf(stderr, "fsync failed\n");
    if (fd >= 0)
        close(fd);
    // The elapsed time is returned even when open or fsync failed, and then measures only the
    // failed attempt.
    return double(timer.nsecsElapsed()) / 1e6;
}

Run withCurl(const QUrl& url, const QString& destination)
{
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    // --fail makes HTTP errors give a nonzero exit code, and --write-out prints only the time to
    // the first byte, in seconds, on standard output.
    curl.start(QStringLiteral("curl"),
        { QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail"),
            QStringLiteral("--write-out"), QStringLiteral("%{time_starttransfer}"), QStringLiteral("-o"), destination,
            url.toString() });
    // -1 waits without a timeout, so a stalled transfer blocks the run.
    curl.waitForFinished(-1);
    Run run;
    // Taken before the fsync, so main can report curl both with and without it.
    run.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    run.firstByteMilliseconds = curl.readAllStandardOutput().toDouble() * 1000.0;
    if (curl.exitCode() != 0)
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
    else
        run.bytes = QFileInfo(destination).size();
    run.syncMilliseconds = fsyncMilliseconds(destination);
    return run;
}

double megabytesPerSecond(qint64 bytes, double milliseconds)
{
    // Gives MiB per second, and 0 for a time of zero instead of dividing by it: 209715200 bytes in
    // 1000 ms gives 200.
    return milliseconds > 0 ? double(bytes) / 1048576.0 / (milliseconds / 1000.0) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the fork, so the child's QGuiApplication inherits it and needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // up carries the port from child to parent; down carries nothing, and the parent closing its
    // write end tells the child to stop.
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0)
        return 1;
    const pid_t server = fork();
    if (server == 0) {
        close(up[0]);
        // The child must close its copy of down's write end, or its read would never see
        // end-of-file.
        close(down[1]);
        // _exit ends the child without running the exit handlers and static destructors it shares
        // with the parent.
        _exit(serve(argc, argv, up[1], down[0]));
    }
    close(up[1]);
    close(down[0]);
    quint16 port = 0;
    if (read(up[0], &port, sizeof port) != ssize_t(sizeof port) || port == 0) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }

    int result = 0;
    {
        // Created only after the fork, and scoped so it is destroyed before the child is stopped
        // and reaped.
        QCoreApplication application(argc, argv);
        QTemporaryDir dir(QStringLiteral("/var/tmp/bench-download-XXXXXX"));
        const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(filePath));
        std::printf("%lld MB from the stand-in on 127.0.0.1, %d rounds of curl then FileDownload\n",
            fileBytes / 1048576, rounds);
        std::vector<double> curlRates, curlSyncedRates, curlTransfer, ownRates, ownTransfer, growths;
        // A failed round stops the loop, and the summary below is then skipped.
        for (int round = 0; round < rounds && result == 0; ++round) {
            const QString curlFile = dir.filePath(QStringLiteral("curl.bin"));
            const QString ownFile = dir.filePath(QStringLiteral("own.bin"));
            const Run c = withCurl(url, curlFile);
            // Each file is removed right after its run, so every download writes a new file.
            QFile::remove(curlFile);
            const Run o = withFileDownload(url, ownFile);
            QFile::remove(ownFile);
            if (c.bytes != fileBytes || o.bytes != fileBytes) {
                std::fprintf(stderr, "a download did not bring the whole file\n");
                result = 1;
                break;
            }
            curlRates.push_back(megabytesPerSecond(c.bytes, c.milliseconds));
            // curl's time is given with the fsync added; FileDownload's own time already includes
            // its fsync, so ownRates needs no such sum.
            curlSyncedRates.push_back(megabytesPerSecond(c.bytes, c.milliseconds + c.syncMilliseconds));
            curlTransfer.push_back(
                megabytesPerSecond(c.bytes, c.milliseconds + c.syncMilliseconds - c.firstByteMilliseconds));
            ownRates.push_back(megabytesPerSecond(o.bytes, o.milliseconds));
            ownTransfer.push_back(megabytesPerSecond(o.bytes, o.milliseconds - o.firstByteMilliseconds));
            growths.push_back(o.growthMegabytes);
            std::printf("round %d: curl %6.0f ms (first byte %4.0f ms, fsync after %4.0f ms)   FileDownload %6.0f ms "
                        "(first byte %4.0f ms, fsync %4.0f ms), memory growth %5.1f MB\n",
                round + 1, c.milliseconds, c.firstByteMilliseconds, c.syncMilliseconds, o.milliseconds,
                o.firstByteMilliseconds, o.syncMilliseconds, o.growthMegabytes);
        }
        if (result == 0) {
            // Quantile 0.5 gives the median of the rounds; quantile 1.0 below gives the largest
            // value.
            const double curlRate = bench::quantile(curlRates, 0.5);
            const double curlSyncedRate = bench::quantile(curlSyncedRates, 0.5);
            const double ownRate = bench::quantile(ownRates, 0.5);
            std::printf("median throughput, request to whole file: curl %.0f MB/s, FileDownload %.0f MB/s "
                        "= %.2f x curl  (goal >= 0.8)\n",
                curlRate, ownRate, ownRate / curlRate);
            std::printf("the same with fsync on both sides: curl + fsync %.0f MB/s, FileDownload = %.2f x\n",
                curlSyncedRate, ownRate / curlSyncedRate);
            std::printf("from the first byte, fsync on both sides: curl %.0f MB/s, FileDownload %.0f MB/s "
                        "= %.2f x\n",
                bench::quantile(curlTransfer, 0.5), bench::quantile(ownTransfer, 0.5),
                bench::quantile(ownTransfer, 0.5) / bench::quantile(curlTransfer, 0.5));
            std::printf("FileDownload memory growth: median %.1f MB, max %.1f MB  (goal < 30 MB)\n",
                bench::quantile(growths, 0.5), bench::quantile(growths, 1.0));
        }
    }
    // Closing this end gives the child end-of-file, so serve returns and the child exits; waitpid
    // then reaps it.
    close(down[1]);
    int status = 0;
    waitpid(server, &status, 0);
    close(up[0]);
    return result;
}
