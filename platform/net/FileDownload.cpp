#include "platform/net/FileDownload.h"

#include "platform/Settings.h"
#include "platform/net/FileDownloadDelegate.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/RunLoopGate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <unistd.h>

namespace platform {

namespace {

// What the connection may hold unread before it stops taking data from the network. The download reads
// whatever arrives at once, alerts or not, so this bounds only what one delivery brings.
constexpr qint64 readBufferBytes = 2 * 1024 * 1024;

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

bool isRedirect(int status)
{
    return status >= 300 && status <= 399;
}

Error refusedRedirect(const QUrl& target)
{
    return { FileDownload::errorDomain(), FileDownload::RedirectRefused,
        QStringLiteral("Nedlastingen ble sendt videre til en adresse som ikke er tillatt: %1").arg(target.toString()) };
}

Error notSaved(const QFile& file)
{
    return { FileDownload::errorDomain(), FileDownload::NotSaved,
        QStringLiteral("Fila kunne ikke lagres: %1").arg(file.errorString()) };
}

} // namespace

FileDownload::FileDownload(const QUrl& url, FileDownloadDelegate* delegate,
                           std::function<bool(const QUrl&)> acceptsAddress)
    : m_url(url)
    , m_delegate(delegate)
    , m_acceptsAddress(std::move(acceptsAddress))
{
    QNetworkRequest request(url);
    request.setTransferTimeout(Settings::current().downloadSilenceTimeout * 1000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The announced length is then the length of the file, which tells a cut-off body from a whole one.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = HttpSession::shared().networkAccessManager()->get(request);
    reply->setReadBufferSize(readBufferBytes);
    m_reply = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (m_reply != reply)
            return;
        if (!m_acceptsAddress || m_acceptsAddress(target)) {
            emit reply->redirectAllowed();
            return;
        }
        m_refusal = refusedRedirect(target);
        reply->abort();
    });
    // Not held back by an alert: a reply left unread stops taking data from the network, and the silence
    // time-out would end a transfer whose server is sending fine.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { receiveResponse(); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { receiveData(); });
    connect(reply, &QNetworkReply::finished, this, [this] { receiveEnd(); });
}

FileDownload::~FileDownload()
{
    cancel();
}

void FileDownload::setDestination(const QString& path, bool allowOverwrite)
{
    m_destination = path;
    m_allowOverwrite = allowOverwrite;
}

void FileDownload::cancel()
{
    m_ended = true;
    stop();
}

void FileDownload::tellDelegate(std::function<void()> call)
{
    RunLoopGate::instance().deliver(RunLoopMode::Default, this, [this, call = std::move(call)] {
        if (!m_ended)
            call();
    });
}

void FileDownload::tellEnd(std::function<void()> call)
{
    tellDelegate([this, call = std::move(call)] {
        m_ended = true;
        call();
    });
}

bool FileDownload::openDestination()
{
    m_file.close();
    m_file.setFileName(m_destination);
    if (m_destination.isEmpty() || (!m_ownsDestination && !m_allowOverwrite && m_file.exists()))
        return false;
    // What is downloaded is for the user alone.
    m_ownsDestination = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner);
    return m_ownsDestination;
}

void FileDownload::receiveResponse()
{
    if (!m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 || isRedirect(status))
        return;
    if (!isSuccess(status)) {
        fail({errorDomain(), status,
              QStringLiteral("Nedlastingen mislyktes: tjenesten svarte med HTTP-status %1.").arg(status)});
        return;
    }
    if (!openDestination()) {
        fail(notSaved(m_file));
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_expected = length.isValid() ? length.toLongLong() : -1;
    m_written = 0;
    tellDelegate([this, expected = m_expected] { m_delegate->downloadDidReceiveResponse(this, expected); });
}

void FileDownload::receiveData()
{
    if (!m_reply || !m_file.isOpen())
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    if (m_file.write(data) != data.size()) {
        fail(notSaved(m_file));
        return;
    }
    m_written += data.size();
    tellDelegate([this, length = quint64(data.size())] { m_delegate->downloadDidReceiveDataOfLength(this, length); });
}

void FileDownload::receiveEnd()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    if (m_refusal) {
        fail(*m_refusal);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Qt refuses a redirect to another kind of address (file:, ftp:) itself, before the check is asked.
        if (isRedirect(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
            fail(refusedRedirect(QUrl::fromEncoded(reply->rawHeader("Location"))));
            return;
        }
        // The server closed the connection in the middle of the body.
        if (reply->error() == QNetworkReply::RemoteHostClosedError && m_ownsDestination) {
            fail(interrupted());
            return;
        }
        // Qt ends a transfer whose server fell silent for the time-out as if it had been cancelled; the
        // download itself lets go of its reply before it cancels it.
        const QNetworkReply::NetworkError code
            = reply->error() == QNetworkReply::OperationCanceledError ? QNetworkReply::TimeoutError : reply->error();
        fail({ HttpSession::errorDomain(), int(code), reply->errorString() });
        return;
    }
    receiveData();
    if (!m_reply)
        return;
    if (!m_file.isOpen() || (m_expected >= 0 && m_written != m_expected)) {
        fail(interrupted());
        return;
    }
    // On the disk before anyone moves it into place.
    if (!m_file.flush() || ::fsync(m_file.handle()) != 0) {
        fail(notSaved(m_file));
        return;
    }
    m_file.close();
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    tellEnd([this] {
        // From here on the file is the delegate's to move or keep.
        m_ownsDestination = false;
        m_delegate->downloadDidFinish(this);
    });
}

Error FileDownload::interrupted() const
{
    const QString received = m_expected >= 0 ? QStringLiteral("%1 av %2 byte").arg(m_written).arg(m_expected)
                                             : QStringLiteral("%1 byte").arg(m_written);
    return { errorDomain(), Interrupted,
        QStringLiteral("Nedlastingen ble avbrutt før hele fila var mottatt (%1 mottatt).").arg(received) };
}

void FileDownload::fail(const Error& error)
{
    stop();
    tellEnd([this, error] { m_delegate->downloadDidFailWithError(this, error); });
}

void FileDownload::stop()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        // Deleting the reply ends its transfer; aborting one that carries an error status makes Qt print a warning.
        reply->deleteLater();
    }
    if (m_ownsDestination) {
        m_file.close();
        m_file.remove();
        m_ownsDestination = false;
    }
}

} // namespace platform
