// Feeds arbitrary Set-Cookie header values, as the service's pages send them, through the shared cookie
// store to the session-cookie check that starts a Feide sign-in.
#include "app/Common.h"
#include "platform/net/CookieStore.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray header(reinterpret_cast<const char*>(data), qsizetype(size));
    // Several headers arrive as lines, as Qt joins repeated Set-Cookie headers.
    const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(header);
    platform::CookieStore store;
    const QUrl page(serverRequestBaseUrlString() + QStringLiteral("/macapp/page/feide_login"));
    store.setCookiesFromUrl(cookies, page);
    for (const QNetworkCookie& cookie : store.cookies())
        PageRequestWebViewWindowController::isSessionCookie(cookie);
    return 0;
}
