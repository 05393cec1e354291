#include "tests/support/RunningStandin.h"

#include "platform/net/HttpSession.h"

#include <QNetworkAccessManager>

#include <stdexcept>

RunningStandin::RunningStandin()
    : m_previous(platform::Settings::current())
{
    // Built from the settings in force before, so the service expects the same nonce and template
    // the client sends.
    m_service = std::make_unique<standin::StandinService>(m_previous.clientNonce, m_previous.checkTemplate);
    if (!m_service->start())
        throw std::runtime_error("the stand-in service cannot listen on 127.0.0.1");
    platform::Settings settings = m_previous;
    settings.serverBaseUrl = m_service->baseUrl();
    platform::Settings::replace(settings);
}

RunningStandin::~RunningStandin()
{
    // Restored before the service stops, so requests made from here on use the earlier base URL.
    platform::Settings::replace(m_previous);
    // Idle keep-alive connections would keep the server waiting when it stops.
    platform::HttpSession::shared().networkAccessManager()->clearConnectionCache();
    m_service->stop();
}
