#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>

class QWebEngineCookieStore;

namespace platform {

class CookieStore;

// Keeps an embedded browser's cookie store and the program's cookie store in step, both ways, so
// that a cookie a web page receives travels with the program's own requests and the reverse. The
// browser's store reports its changes some time after they happen; each side therefore passes on
// only what the other does not hold yet, which ends every echo.
class WebCookieBridge : public QObject {
    Q_OBJECT
public:
    // Copies the program's cookies into the browser's store at once.
    WebCookieBridge(QWebEngineCookieStore* webStore, CookieStore* store, QObject* parent = nullptr);

private:
    void webCookieAdded(const QNetworkCookie& cookie);
    void webCookieRemoved(const QNetworkCookie& cookie);
    void storeCookieInserted(const QNetworkCookie& cookie);
    void storeCookieDeleted(const QNetworkCookie& cookie);
    void storeCleared();

    void setWebCookie(const QNetworkCookie& cookie);
    void deleteWebCookie(const QNetworkCookie& cookie);
    bool storeHolds(const QNetworkCookie& cookie) const;
    bool webHolds(const QNetworkCookie& cookie) const;
    bool webHoldsSameIdentifier(const QNetworkCookie& cookie) const;

    QWebEngineCookieStore* m_webStore;
    QPointer<CookieStore> m_store;
    // The browser's cookies as it last reported them.
    QList<QNetworkCookie> m_webCookies;
    // Set while a change of the browser is applied to the program's store, whose own reports of
    // that change (a replaced cookie first reads as deleted) must not go back.
    bool m_applyingWebChange = false;
};

} // namespace platform
