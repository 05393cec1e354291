#pragma once

#include <QObject>

class QNetworkAccessManager;

namespace platform {

class CookieStore;

// The shared network access of the run: one access manager, one cookie store.
class HttpSession : public QObject {
    Q_OBJECT
public:
    static HttpSession& shared();

    QNetworkAccessManager* networkAccessManager() const { return m_manager; }
    CookieStore* cookieStore() const { return m_cookies; }

private:
    HttpSession();

    QNetworkAccessManager* m_manager;
    CookieStore* m_cookies;
};

} // namespace platform
