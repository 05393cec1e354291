// Feeds arbitrary download addresses and redirects to the check that every address handed out by the
// service, and every redirect from it, must pass before anything is downloaded.
//
// The first line is the address as the answer's `url` element gives it; each further line is the
// Location of a redirect, resolved as Qt's HTTP connection resolves it, and followed only while the check
// allows it.
#include "server/FileServerRequest.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

bool isWebScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

// Whatever passes the check names a host on the web.
void expectSound(const QUrl& accepted)
{
    if (!isWebScheme(accepted) || accepted.host().isEmpty() || accepted.isRelative())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    QUrl address(QString::fromUtf8(lines.front()), QUrl::StrictMode);
    if (!FileServerRequest::isAcceptableDownloadAddress(address))
        return 0;
    expectSound(address);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QUrl target = QUrl::fromEncoded(lines[i]);
        if (!target.isValid())
            return 0;
        if (target.isRelative())
            target = address.resolved(target);
        // Qt itself follows only http and https.
        if (!isWebScheme(target) || !FileServerRequest::isAcceptableDownloadAddress(target))
            return 0;
        expectSound(target);
        address = target;
    }
    return 0;
}
