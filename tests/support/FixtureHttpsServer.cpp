/*
 * Serves a fixture certificate and key over TLS on the loopback address and answers every
 * connection with one fixed page, without reading the request, counting each connection. It reads
 * the certificate and key as "<name>.pem" and "<name>.key" from the fixtures folder. If either
 * file cannot be opened, or listening fails, the server never listens and port() stays 0.
 */
#include "tests/support/FixtureHttpsServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

FixtureHttpsServer::FixtureHttpsServer(const QString& certificate)
{
    const QString fixture = QStringLiteral(LESORA_FIXTURES_DIR "/") + certificate;
    QFile certificateFile(fixture + QStringLiteral(".pem"));
    QFile keyFile(fixture + QStringLiteral(".key"));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    m_server.setSslConfiguration(configuration);
    // The system picks a free port.
    if (!m_server.listen(QHostAddress::LocalHost))
        return;
    QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this] {
        while (auto* socket = m_server.nextPendingConnection()) {
            ++m_served;
            // The Content-Length of 21 matches the body bytes after the blank line.
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 21\r\n\r\n<title>Inne</title>ok");
            socket->disconnectFromHost();
        }
    });
}
