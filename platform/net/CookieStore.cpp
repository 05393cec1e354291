/*
 * Forwards cookie changes to the jar and announces each one that takes effect with a signal; a
 * refused insert or delete emits nothing.
 */
#include "platform/net/CookieStore.h"

#include <QNetworkCookie>

namespace platform {

void CookieStore::deleteAllCookies()
{
    // Clearing emits a single cookiesCleared rather than one cookieDeleted per cookie.
    setAllCookies({});
    emit cookiesCleared();
}

bool CookieStore::insertCookie(const QNetworkCookie& cookie)
{
    const bool inserted = QNetworkCookieJar::insertCookie(cookie);
    if (inserted)
        emit cookieInserted(cookie);
    return inserted;
}

bool CookieStore::deleteCookie(const QNetworkCookie& cookie)
{
    const bool deleted = QNetworkCookieJar::deleteCookie(cookie);
    if (deleted)
        emit cookieDeleted(cookie);
    return deleted;
}

} // namespace platform
