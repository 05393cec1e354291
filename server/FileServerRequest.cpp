/*
 * Builds file requests under the file action path and reads the download address from the XML
 * answer. The address is parsed strictly and checked against scheme rules that the image transfer
 * also applies to each redirect. A failed HTTP status gets a message naming the status, so the
 * alert can show it.
 */
#include "server/FileServerRequest.h"

#include "app/Common.h"

FileServerRequest::FileServerRequest(const QString& action)
    : XMLBasedServerRequest(QStringLiteral("/macapp/file/") + action)
{
}

QUrl FileServerRequest::getFileDownloadURLFromResponse()
{
    const QString text = XMLElementFromRoot(QStringLiteral("url")).text();
    if (text.isNull())
        return QUrl();
    // Strict parsing makes a malformed address invalid instead of repairing it, so it fails the
    // check below.
    const QUrl address(text, QUrl::StrictMode);
    return isAcceptableDownloadAddress(address) ? address : QUrl();
}

bool FileServerRequest::isAcceptableDownloadAddress(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && QUrl(serverRequestBaseUrlString()).scheme() == QLatin1String("http");
}

platform::Error FileServerRequest::errorForStatus(qint64 status) const
{
    platform::Error error = ServerRequest::errorForStatus(status);
    error.message = QStringLiteral("Tjenesten svarte med HTTP-status %1.").arg(status);
    return error;
}
