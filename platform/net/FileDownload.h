#pragma once

#include "platform/Error.h"

#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkReply;

namespace platform {

class FileDownloadDelegate;

// A plain GET of one address streamed into a file at the destination, with the progress reported to a
// delegate. It starts when made; the destination must be set before control returns to the event loop.
// Only a 2xx answer that arrives whole counts: another status, a body shorter than announced, a dead
// connection (no byte from the server for the settings' silence time-out) or a failed write end in
// failure, and the destination file is removed. A redirect is followed only to an address the
// `acceptsAddress` check allows.
//
// The transfer itself runs whatever the run loop's mode: while an alert is up, the answer goes on
// arriving into the file. Only what the delegate hears waits for the alert, and reaches it afterwards in
// the order it happened; until the delegate has heard the end, the file at the destination is still this
// download's own, and a cancel removes it.
class FileDownload : public QObject {
    Q_OBJECT
public:
    FileDownload(const QUrl& url, FileDownloadDelegate* delegate,
                 std::function<bool(const QUrl&)> acceptsAddress = {});
    // Cancels a running download.
    ~FileDownload() override;

    // Where the file goes; an existing file there is replaced when `allowOverwrite` is set.
    void setDestination(const QString& path, bool allowOverwrite);
    const QString& destination() const { return m_destination; }
    const QUrl& url() const { return m_url; }
    // Stops at once: no further delegate call, and the destination file is removed.
    void cancel();
    // Until the delegate has heard the end, or the download was cancelled.
    bool isRunning() const { return !m_ended; }

    static QString errorDomain() { return QStringLiteral("FileDownload"); }
    // The codes of this domain's errors; an answer with an HTTP status other than 2xx fails with its status.
    enum ErrorCode { RedirectRefused = 1, Interrupted = 2, NotSaved = 3 };

private:
    // The transfer's own steps, as the network calls for them.
    void receiveResponse();
    void receiveData();
    void receiveEnd();
    void fail(const Error& error);
    // A body that ended before its announced length, or with its connection.
    Error interrupted() const;
    void stop();
    bool openDestination();
    // What the delegate hears goes through the run-loop gate, in the default mode.
    void tellDelegate(std::function<void()> call);
    void tellEnd(std::function<void()> call);

    QUrl m_url;
    FileDownloadDelegate* m_delegate;
    std::function<bool(const QUrl&)> m_acceptsAddress;
    QPointer<QNetworkReply> m_reply;
    QString m_destination;
    bool m_allowOverwrite = false;
    QFile m_file;
    // Whether the file at the destination is this download's own unfinished one: only that one is removed.
    bool m_ownsDestination = false;
    qint64 m_expected = -1;
    qint64 m_written = 0;
    // Why the download was stopped before its end, when it was.
    std::optional<Error> m_refusal;
    // The delegate has heard the end, or the download was cancelled: it hears nothing more.
    bool m_ended = false;
};

} // namespace platform
