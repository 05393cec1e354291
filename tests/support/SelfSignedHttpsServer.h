#pragma once

#include <QSslServer>

// An HTTPS server on 127.0.0.1 with a self-signed certificate (the fixture's), answering every
// connection with a small page. A client that checks certificates never gets that far.
class SelfSignedHttpsServer
{
public:
    // Listens on a free port; port() is 0 when it cannot.
    SelfSignedHttpsServer();

    quint16 port() const { return m_server.serverPort(); }
    // The connections that got an answer.
    int served() const { return m_served; }

private:
    QSslServer m_server;
    int m_served = 0;
};
