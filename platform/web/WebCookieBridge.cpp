/*
 * Mirrors cookies both ways between the browser's store and the program's CookieStore. Browser
 * reports update a local copy of the browser's cookies and reach the program's store only when
 * that store lacks them. Program-store reports reach the browser only when the local copy lacks
 * them. m_applyingWebChange drops the store's reports of changes this bridge made itself, and
 * placementFor rewrites host-only cookies before they reach the browser.
 */
#include "platform/web/WebCookieBridge.h"

#include "platform/net/CookieStore.h"

#include <QUrl>
#include <QWebEngineCookieStore>

namespace platform
{

namespace
{

    // A cookie without a leading dot on its domain belongs to that host alone. The browser's store
    // takes such a cookie only with its host as origin and no Domain attribute; given the domain, it
    // would widen it to every subdomain.
    struct WebPlacement {
        QNetworkCookie cookie;
        QUrl origin;
    };

    WebPlacement placementFor(const QNetworkCookie& cookie)
    {
        // A domain-wide cookie goes as it is, with no origin.
        if (cookie.domain().startsWith(QLatin1Char('.')))
            return { cookie, QUrl() };
        QUrl origin;
        origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
        origin.setHost(cookie.domain());
        origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
        QNetworkCookie hostOnly = cookie;
        hostOnly.setDomain(QString());
        return { hostOnly, origin };
    }

} // namespace

WebCookieBridge::WebCookieBridge(QWebEngineCookieStore* webStore, CookieStore* store, QObject* parent)
    : QObject(parent)
    , m_webStore(webStore)
    , m_store(store)
{
    connect(webStore, &QWebEngineCookieStore::cookieAdded, this, &WebCookieBridge::webCookieAdded);
    connect(webStore, &QWebEngineCookieStore::cookieRemoved, this, &WebCookieBridge::webCookieRemoved);
    connect(store, &CookieStore::cookieInserted, this, &WebCookieBridge::storeCookieInserted);
    connect(store, &CookieStore::cookieDeleted, this, &WebCookieBridge::storeCookieDeleted);
    connect(store, &CookieStore::cookiesCleared, this, &WebCookieBridge::storeCleared);
    // The browser's later reports of these cookies find them already in the program's store and
    // stop there.
    for (const auto& cookie : store->cookies())
        setWebCookie(cookie);
}

void WebCookieBridge::webCookieAdded(const QNetworkCookie& cookie)
{
    // Replaced by identifier (name, domain and path), so the local copy holds at most one entry
    // per cookie.
    m_webCookies.removeIf([&cookie](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
    m_webCookies.append(cookie);
    if (!m_store || storeHolds(cookie))
        return;
    m_applyingWebChange = true;
    m_store->insertCookie(cookie);
    m_applyingWebChange = false;
}

void WebCookieBridge::webCookieRemoved(const QNetworkCookie& cookie)
{
    m_webCookies.removeIf([&cookie](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
    // A replaced cookie is reported as removed before its successor is added; the program's store
    // may already hold the successor, which must stay.
    if (!m_store || !storeHolds(cookie))
        return;
    m_applyingWebChange = true;
    m_store->deleteCookie(cookie);
    m_applyingWebChange = false;
}

void WebCookieBridge::storeCookieInserted(const QNetworkCookie& cookie)
{
    // A cookie the browser already reported with the same contents is its own echo.
    if (m_applyingWebChange || webHolds(cookie))
        return;
    setWebCookie(cookie);
}

void WebCookieBridge::storeCookieDeleted(const QNetworkCookie& cookie)
{
    // Matched by identifier rather than by full equality, so the deletion still goes when the
    // value differs from the browser's copy.
    if (m_applyingWebChange || !webHoldsSameIdentifier(cookie))
        return;
    deleteWebCookie(cookie);
}

void WebCookieBridge::storeCleared()
{
    // Passed on without checks; the browser's removal reports that follow find nothing left in the
    // program's store to delete.
    m_webStore->deleteAllCookies();
}

void WebCookieBridge::setWebCookie(const QNetworkCookie& cookie)
{
    // A cookie with no domain is never sent to the browser; placementFor would give it an origin
    // with no host.
    if (cookie.domain().isEmpty())
        return;
    const auto placement = placementFor(cookie);
    m_webStore->setCookie(placement.cookie, placement.origin);
}

void WebCookieBridge::deleteWebCookie(const QNetworkCookie& cookie)
{
    if (cookie.domain().isEmpty())
        return;
    const auto placement = placementFor(cookie);
    m_webStore->deleteCookie(placement.cookie, placement.origin);
}

bool WebCookieBridge::storeHolds(const QNetworkCookie& cookie) const
{
    return m_store->cookies().contains(cookie);
}

bool WebCookieBridge::webHolds(const QNetworkCookie& cookie) const
{
    return m_webCookies.contains(cookie);
}

bool WebCookieBridge::webHoldsSameIdentifier(const QNetworkCookie& cookie) const
{
    return std::any_of(m_webCookies.cbegin(), m_webCookies.cend(),
        [&cookie](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
}

} // namespace platform
