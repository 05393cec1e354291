#include "platform/net/HttpSession.h"

#include "platform/net/CookieStore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace platform {

HttpSession& HttpSession::shared()
{
    static HttpSession* session = new HttpSession;
    return *session;
}

HttpSession::HttpSession()
    : m_manager(new QNetworkAccessManager(this))
    , m_cookies(new CookieStore)
{
    // The manager takes the cookie store over as its child.
    m_manager->setCookieJar(m_cookies);
}

void HttpSession::setDeadline(QNetworkReply* reply, int seconds)
{
    // The reply is the timer's context: a reply destroyed before its deadline takes the timer with it.
    QTimer::singleShot(std::chrono::seconds(seconds), reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
}

} // namespace platform
