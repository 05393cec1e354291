#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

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

    // Aborts the reply when it has not finished that many seconds from now. It then ends with
    // OperationCanceledError, as a transfer that made no progress for its time-out does.
    static void setDeadline(QNetworkReply* reply, int seconds);

private:
    HttpSession();

    QNetworkAccessManager* m_manager;
    CookieStore* m_cookies;
};

} // namespace platform
