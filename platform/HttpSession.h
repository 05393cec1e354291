#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace platform {

class CookieStore;

// The shared network access of the run: one access manager, one cookie store.
class HttpSession : public QObject {
    Q_OBJECT
public:
    static HttpSession& shared();
    // Failures of the connections made here carry Qt's code and text in this domain.
    static QString errorDomain() { return QStringLiteral("QNetworkReply"); }

    QNetworkAccessManager* networkAccessManager() const { return m_manager; }
    CookieStore* cookieStore() const { return m_cookies; }

private:
    HttpSession();

    QNetworkAccessManager* m_manager;
    CookieStore* m_cookies;
};

} // namespace platform
