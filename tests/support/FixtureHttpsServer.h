#pragma once

#include <QSslServer>

// An HTTPS server on 127.0.0.1 with one of the fixtures' certificates for that address, answering every
// connection with a small page: "selfsigned-127.0.0.1", which a client that checks certificates never gets
// past, or "trusted-127.0.0.1", issued by the fixtures' "testca".
class FixtureHttpsServer
{
public:
    // Listens on a free port; port() is 0 when it cannot.
    explicit FixtureHttpsServer(const QString& certificate = QStringLiteral("selfsigned-127.0.0.1"));

    quint16 port() const { return m_server.serverPort(); }
    // The connections that got an answer.
    int served() const { return m_served; }

private:
    QSslServer m_server;
    int m_served = 0;
};
