#include "platform/Settings.h"
#include "platform/net/FileDownload.h"
#include "platform/net/FileDownloadDelegate.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/RunLoopGate.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/RunningStandin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include <sys/resource.h>

using platform::FileDownload;

namespace
{

const QString filePath = QStringLiteral("/files/books/9001.pdf");

// The generator is seeded with the size, so a given size yields the same bytes on every run and
// any mismatch repeats.
QByteArray randomBytes(qsizetype size)
{
    // Zero-filling is skipped because the loop below overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    // bounded(256) gives values 0 to 255, so every byte value, including zero, CR and LF, can
    // appear in the body.
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, the same as an empty file, so tests
    // that care check existence separately.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitFor(const std::function<bool()>& condition)
{
    // qWaitFor keeps processing events while it polls, which is what lets the downloads progress;
    // after 20 seconds it gives up and returns false.
    return QTest::qWaitFor(condition, 20000);
}

// Hears a download and keeps what it heard: the calls in order, with runs of data calls written once.
class Recorder : public platform::FileDownloadDelegate
{
public:
    // Each callback's name, in the order of arrival, with no folding.
    QStringList calls;
    // -2 means no response has arrived yet; it differs from the -1 that the chunked and
    // until-closed cases expect for an unknown length.
    qint64 announced = -2;
    quint64 received = 0;
    std::optional<platform::Error> error;
    // Runs after each data call has been recorded, so a cancel made from here still leaves that
    // data call in the list.
    std::function<void(FileDownload*)> onData;

    bool ended() const { return calls.contains(QStringLiteral("finish")) || calls.contains(QStringLiteral("fail")); }
    // Only neighbouring repeats fold: response, data, data, data, finish gives "response data
    // finish", while data arriving after finish would still show as an extra word.
    QString shape() const
    {
        QStringList runs;
        for (const QString& call : calls)
            if (runs.isEmpty() || runs.last() != call)
                runs.append(call);
        return runs.join(QLatin1Char(' '));
    }

    void downloadDidReceiveResponse(FileDownload*, qint64 expectedContentLength) override
    {
        calls.append(QStringLiteral("response"));
        announced = expectedContentLength;
        // The count starts over with each response, so received holds only the body bytes after
        // the last one.
        received = 0;
    }
    void downloadDidReceiveDataOfLength(FileDownload* download, quint64 length) override
    {
        calls.append(QStringLiteral("data"));
        received += length;
        if (onData)
            onData(download);
    }
    void downloadDidFinish(FileDownload*) override { calls.append(QStringLiteral("finish")); }
    void downloadDidFailWithError(FileDownload*, const platform::Error& failure) override
    {
        calls.append(QStringLiteral("fail"));
        error = failure;
    }
};

// One download into a folder of its own, heard by a recorder.
struct Attempt {
    // Members are built in declaration order, so dir exists before destination is formed from it
    // and recorder exists before the download that points to it; on destruction the download goes
    // first, before its delegate and folder.
    explicit Attempt(const QUrl& url, const QString& name = QStringLiteral("book.pdf.partial"),
        bool allowOverwrite = true, std::function<bool(const QUrl&)> check = {})
        : destination(dir.filePath(name))
        , download(std::make_unique<FileDownload>(url, &recorder, std::move(check)))
    {
        download->setDestination(destination, allowOverwrite);
    }
    bool waitForEnd()
    {
        return waitFor([this] { return recorder.ended(); });
    }

    QTemporaryDir dir;
    QString destination;
    Recorder recorder;
    std::unique_ptr<FileDownload> download;
};

// Listening without a port lets the system pick a free one; closing the server again leaves that
// port with no listener, so a connection to it is refused.
QUrl refusedAddress()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/files/books/9001.pdf").arg(port));
}

// Files of this process may grow to the limit only: a write past it fails instead of stopping the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The old limits are kept so the destructor can put them back.
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        // Only the soft limit changes; the hard limit stays, which lets the destructor raise the
        // soft limit back.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        // SIGXFSZ would end the process by default; while it is ignored, a write past the limit
        // fails with an error instead. The previous handler is kept for restoring.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous {};
    void (*m_handler)(int) = nullptr;
};

} // namespace

TEST(FileDownload, TheFileArrivesByteForByteWithOrWithoutAnAnnouncedLength)
{
    RunningStandin standin;
    RawHttpServer raw;
    // 3 MiB plus 17 bytes, so the size is not a round multiple of any power-of-two buffer.
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17);
    standin->script(filePath, standin::Answer::file("application/pdf", bytes));
    standin->script(QStringLiteral("/files/books/empty.pdf"), standin::Answer::file("application/pdf", {}));

    struct Case {
        const char* name;
        QUrl url;
        QByteArray rawAnswer;
        QByteArray expected;
        qint64 announced;
    };
    const Case cases[] = {
        { "announced", QUrl(standin->baseUrl() + filePath), {}, bytes, bytes.size() },
        { "chunked", raw.url(filePath), RawHttpServer::chunked(bytes), bytes, -1 },
        { "until closed", raw.url(filePath), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bytes, bytes, -1 },
        { "empty", QUrl(standin->baseUrl() + QStringLiteral("/files/books/empty.pdf")), {}, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw.answerWith(c.rawAnswer, RawHttpServer::Then::Close);
        Attempt attempt(c.url);
        ASSERT_TRUE(attempt.waitForEnd());
        const Recorder& recorder = attempt.recorder;
        // An empty body produces no data call at all, only a response and then finish.
        EXPECT_EQ(recorder.shape(), c.expected.isEmpty() ? "response finish" : "response data finish");
        EXPECT_EQ(recorder.announced, c.announced);
        EXPECT_EQ(recorder.received, quint64(c.expected.size()));
        EXPECT_FALSE(attempt.download->isRunning());
        ASSERT_TRUE(QFileInfo::exists(attempt.destination));
        EXPECT_TRUE(contentsOf(attempt.destination) == c.expected);
    }
}

// Every failure must end with a single fail call and leave the case's folder holding only the
// empty "folder".
TEST(FileDownload, EveryFailureEndsOnceWithNothingLeftAtTheDestination)
{
    RunningStandin standin;
    RawHttpServer raw;
    const QByteArray bytes = randomBytes(200 * 1024);
    standin->script(filePath, standin::Answer::file("application/pdf", bytes));
    standin->script(QStringLiteral("/missing.pdf"), standin::Answer::text(404, QStringLiteral("Ikke funnet")));
    standin->scriptStatus(QStringLiteral("/broken.pdf"), 500);
    // Announces the full length but sends half of it and then closes, which is the "cut short"
    // case: data arrives, then Interrupted.
    raw.answerWith(RawHttpServer::withLength(bytes.left(bytes.size() / 2), bytes.size()), RawHttpServer::Then::Close);
    // Qt refuses a redirect to another kind of address before the download's check sees it.
    RawHttpServer toAFile("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");

    struct Case {
        const char* name;
        QUrl url;
        QString destination;
        QString shape;
        QString domain;
        int code;
    };
    const QString partial = QStringLiteral("book.pdf.partial");
    const QString fail = QStringLiteral("fail");
    const Case cases[] = {
        { "404 with a body", standin->baseUrl() + "/missing.pdf", partial, fail, FileDownload::errorDomain(), 404 },
        { "500", standin->baseUrl() + "/broken.pdf", partial, fail, FileDownload::errorDomain(), 500 },
        { "refused", refusedAddress(), partial, fail, "QNetworkReply", QNetworkReply::ConnectionRefusedError },
        { "cut short", raw.url(filePath), partial, "response data fail", FileDownload::errorDomain(),
            FileDownload::Interrupted },
        { "a redirect to a file", toAFile.url(filePath), partial, fail, FileDownload::errorDomain(),
            FileDownload::RedirectRefused },
        { "no folder", standin->baseUrl() + filePath, "gone/book.pdf", fail, FileDownload::errorDomain(),
            FileDownload::NotSaved },
        { "a folder", standin->baseUrl() + filePath, "folder", fail, FileDownload::errorDomain(),
            FileDownload::NotSaved },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attempt attempt(c.url, c.destination);
        // Made in every case's folder; for the "a folder" case the destination is then an existing
        // directory, and the checks below confirm that it survives, still empty.
        QDir(attempt.dir.path()).mkdir(QStringLiteral("folder"));
        ASSERT_TRUE(attempt.waitForEnd());
        const Recorder& recorder = attempt.recorder;
        EXPECT_EQ(recorder.shape(), c.shape);
        ASSERT_TRUE(recorder.error);
        EXPECT_FALSE(recorder.error->message.isEmpty());
        EXPECT_EQ(recorder.error->domain, c.domain);
        EXPECT_EQ(recorder.error->code, c.code);
        EXPECT_FALSE(attempt.download->isRunning());
        EXPECT_FALSE(QFileInfo(attempt.destination).isFile());
        // Nothing other than "folder" may remain, so neither the destination nor any side file of
        // the download is left behind.
        EXPECT_EQ(
            QDir(attempt.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList { "folder" });
        EXPECT_TRUE(QDir(attempt.dir.filePath("folder")).isEmpty());
    }
}

TEST(FileDownload, AWriteThatFailsHalfwayEndsInFailureWithNothingLeft)
{
    RunningStandin standin;
    const QByteArray bytes = randomBytes(3 * 1024 * 1024);
    standin->script(filePath, standin::Answer::file("application/pdf", bytes));
    Attempt attempt(QUrl(standin->baseUrl() + filePath));
    {
        // While the 3 MiB file arrives, the process may not write files larger than 1 MiB; the
        // scope restores the limit before the checks run.
        const FileSizeLimit limit(1024 * 1024);
        ASSERT_TRUE(attempt.waitForEnd());
    }
    // How many data calls come before the failure varies, so only the last word of the shape is
    // checked.
    EXPECT_EQ(attempt.recorder.shape().section(QLatin1Char(' '), -1), QStringLiteral("fail"));
    EXPECT_FALSE(attempt.recorder.calls.contains(QStringLiteral("finish")));
    EXPECT_FALSE(QFileInfo::exists(attempt.destination));
}

TEST(FileDownload, ALeftoverFileIsReplacedWholeButAnotherFileOnlyWithLeaveToOverwrite)
{
    RunningStandin standin;
    const QByteArray bytes = randomBytes(1000);
    standin->script(filePath, standin::Answer::file("application/pdf", bytes));
    // At 5000 bytes the leftover is longer than the 1000-byte download, so a write that did not
    // truncate would leave trailing 'x' bytes and fail the comparison.
    const QByteArray leftover(5000, 'x');

    for (const bool allowOverwrite : { true, false }) {
        SCOPED_TRACE(allowOverwrite);
        Attempt attempt(QUrl(standin->baseUrl() + filePath), QStringLiteral("book.pdf.partial"), allowOverwrite);
        // There before the answer comes.
        QFile file(attempt.destination);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(leftover);
        file.close();

        ASSERT_TRUE(attempt.waitForEnd());
        // Without leave to overwrite, the attempt fails before any response call and the leftover
        // stays untouched.
        EXPECT_EQ(attempt.recorder.shape(), allowOverwrite ? "response data finish" : "fail");
        EXPECT_TRUE(contentsOf(attempt.destination) == (allowOverwrite ? bytes : leftover));
    }
}

TEST(FileDownload, CancellingMidTransferEndsAllCallbacksAndRemovesTheFile)
{
    RawHttpServer raw;
    // Announces 10 MiB, sends 256 KiB and keeps the connection open, so the transfer can end only
    // through the test.
    raw.answerWith(RawHttpServer::withLength(randomBytes(256 * 1024), 10 * 1024 * 1024), RawHttpServer::Then::StayOpen);

    enum Stop { Cancel, CancelInCallback, Destroy };
    for (const Stop stop : { Cancel, CancelInCallback, Destroy }) {
        SCOPED_TRACE(stop);
        Attempt attempt(raw.url(filePath));
        const QString& destination = attempt.destination;
        Recorder& recorder = attempt.recorder;
        std::unique_ptr<FileDownload>& download = attempt.download;
        if (stop == CancelInCallback)
            recorder.onData = [](FileDownload* running) { running->cancel(); };
        // The raw server counts client closes across all passes, so each pass compares against the
        // count it started with.
        const int closedBefore = raw.closedByClient();
        ASSERT_TRUE(waitFor([&] { return recorder.calls.contains(QStringLiteral("data")); }));
        // When the first data callback cancels at once, the file may already be gone, so its
        // existence is required only in the other two modes.
        ASSERT_TRUE(QFileInfo::exists(destination) || stop == CancelInCallback);

        if (stop == Cancel)
            download->cancel();
        else if (stop == Destroy)
            download.reset();
        // A snapshot taken right after stopping; the comparison further down shows that no
        // callback came later.
        const QStringList heard = recorder.calls;
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_TRUE(!download || !download->isRunning());

        // The server sees the connection go; nothing more reaches the delegate.
        ASSERT_TRUE(waitFor([&] { return raw.closedByClient() > closedBefore; }));
        // Delivers anything still queued before the calls are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.calls, heard);
        EXPECT_FALSE(QFileInfo::exists(destination));
    }
}

TEST(FileDownload, ARedirectIsFollowedOnlyWhereTheCheckAllows)
{
    RunningStandin standin;
    RawHttpServer raw;
    const QByteArray bytes = randomBytes(64 * 1024);
    standin->script(filePath, standin::Answer::file("application/pdf", bytes));
    const QUrl target(standin->baseUrl() + filePath);
    raw.answerWith("HTTP/1.1 302 Found\r\nLocation: " + target.toEncoded() + "\r\nContent-Length: 0\r\n\r\n",
        RawHttpServer::Then::Close);

    for (const bool allowed : { true, false }) {
        SCOPED_TRACE(allowed);
        standin->clearRequests();
        std::vector<QUrl> checked;
        Attempt attempt(
            raw.url(QStringLiteral("/elsewhere")), QStringLiteral("book.pdf.partial"), true, [&](const QUrl& address) {
                checked.push_back(address);
                return allowed;
            });
        ASSERT_TRUE(attempt.waitForEnd());
        const Recorder& recorder = attempt.recorder;
        const QString& destination = attempt.destination;
        EXPECT_EQ(checked, std::vector<QUrl> { target });
        EXPECT_EQ(recorder.shape(), allowed ? "response data finish" : "fail");
        EXPECT_EQ(standin->requestsTo(filePath).size(), allowed ? 1u : 0u);
        EXPECT_EQ(QFileInfo::exists(destination), allowed);
        if (allowed) {
            EXPECT_TRUE(contentsOf(destination) == bytes);
        } else {
            ASSERT_TRUE(recorder.error);
            EXPECT_EQ(recorder.error->domain, FileDownload::errorDomain());
            EXPECT_EQ(recorder.error->code, FileDownload::RedirectRefused);
        }
    }
}

TEST(FileDownload, WhatArrivesDuringAnAlertWaitsUntilTheAlertHasEnded)
{
    RunningStandin standin;
    // Smaller than what the connection holds unread, so that all of it arrives while the alert runs.
    const QByteArray bytes = randomBytes(512 * 1024);
    standin->script(filePath, standin::Answer::file("application/pdf", bytes));

    // What the alert's owner does once the transfer is over but before the alert ends.
    enum During { Nothing, Cancel, Destroy };
    for (const During during : { Nothing, Cancel, Destroy }) {
        SCOPED_TRACE(during);
        Attempt attempt(QUrl(standin->baseUrl() + filePath));
        const QString& destination = attempt.destination;
        const Recorder& recorder = attempt.recorder;
        std::unique_ptr<FileDownload>& download = attempt.download;

        bool transferred = false;
        // A nested event loop inside runModal stands for an alert; it quits once the network
        // manager finishes the reply, with a 20-second timer as a fallback.
        platform::RunLoopGate::instance().runModal([&] {
            QEventLoop alert;
            QObject::connect(
                platform::HttpSession::shared().networkAccessManager(), &QNetworkAccessManager::finished, &alert, [&] {
                    transferred = true;
                    alert.quit();
                });
            QTimer::singleShot(20000, &alert, &QEventLoop::quit);
            const int result = alert.exec();
            if (during == Cancel)
                download->cancel();
            else if (during == Destroy)
                download.reset();
            return result;
        });
        ASSERT_TRUE(transferred);
        // The reply finished during the alert, yet the delegate has heard nothing.
        EXPECT_TRUE(recorder.calls.isEmpty());

        if (during == Nothing) {
            ASSERT_TRUE(attempt.waitForEnd());
            EXPECT_EQ(recorder.shape(), QStringLiteral("response data finish"));
            EXPECT_TRUE(contentsOf(destination) == bytes);
        } else {
            // After a cancel or destroy inside the alert, flushing the posted events shows that
            // the held callbacks are dropped, not delivered.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(recorder.calls.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(destination));
        }
    }
}

TEST(FileDownload, ASlowTransferGoesOnIntoItsFileWhileAnAlertOutlastsTheSilenceTimeOut)
{
    const platform::Settings previous = platform::Settings::current();
    platform::Settings settings = previous;
    // Two seconds of silence, which is 2000 ms in silence below.
    settings.downloadSilenceTimeout = 2;
    platform::Settings::replace(settings);
    const qint64 silence = settings.downloadSilenceTimeout * 1000;
    // Far more than the connection holds unread, so that a transfer left unread would stall.
    const QByteArray bytes = randomBytes(24 * 1024 * 1024);
    RawHttpServer slow(RawHttpServer::withLength(bytes, bytes.size()));
    // The raw server sends the 24 MiB in paced pieces, so the transfer outlasts the silence
    // time-out.
    slow.pace(256 * 1024, 10);
    Attempt attempt(slow.url(filePath));
    const Recorder& recorder = attempt.recorder;

    qint64 fileSizeWhenAlertEnded = -1;
    QStringList heardDuringAlert;
    platform::RunLoopGate::instance().runModal([&] {
        QElapsedTimer held;
        held.start();
        // Longer than the silence time-out, and until the server has sent the whole file.
        const bool sent
            = QTest::qWaitFor([&] { return slow.answersSent() == 1 && held.elapsed() > 2 * silence; }, 60000);
        // A file already at full size when the alert ends shows that the data went to disk during
        // the alert, even though no callback ran.
        fileSizeWhenAlertEnded = QFileInfo(attempt.destination).size();
        heardDuringAlert = recorder.calls;
        return int(sent);
    });
    EXPECT_TRUE(heardDuringAlert.isEmpty());
    EXPECT_EQ(fileSizeWhenAlertEnded, bytes.size());

    ASSERT_TRUE(attempt.waitForEnd());
    EXPECT_EQ(recorder.shape(), QStringLiteral("response data finish"));
    EXPECT_EQ(recorder.received, quint64(bytes.size()));
    EXPECT_TRUE(contentsOf(attempt.destination) == bytes);
    // Puts back the settings the test started with.
    platform::Settings::replace(previous);
}
