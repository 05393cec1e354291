#include "platform/HttpSession.h"

#include "platform/CookieStore.h"

#include <QNetworkAccessManager>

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

} // namespace platform
