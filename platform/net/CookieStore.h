#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace platform {

// The one cookie store of the run, shared by every request and the embedded web view.
class CookieStore : public QNetworkCookieJar {
    Q_OBJECT
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookies() const { return allCookies(); }
    void deleteAllCookies();

    bool insertCookie(const QNetworkCookie& cookie) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

signals:
    void cookieInserted(const QNetworkCookie& cookie);
    void cookieDeleted(const QNetworkCookie& cookie);
    void cookiesCleared();
};

} // namespace platform
