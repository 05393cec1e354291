/*
 * Loads the fixture certificate and RSA key, sets them on a QSslServer listening on localhost, and
 * answers each accepted connection with one fixed HTTP response before closing it. If either file
 * fails to open, or listening fails, construction stops early. The server then does not listen,
 * port() reads 0, and no handler is connected.
 */
#include "tests/support/SelfSignedHttpsServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

SelfSignedHttpsServer::SelfSignedHttpsServer()
{
    QFile certificateFile(QStringLiteral(LESORA_FIXTURES_DIR "/selfsigned-127.0.0.1.pem"));
    QFile keyFile(QStringLiteral(LESORA_FIXTURES_DIR "/selfsigned-127.0.0.1.key"));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    m_server.setSslConfiguration(configuration);
    if (!m_server.listen(QHostAddress::LocalHost))
        return;
    QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this] {
        // Drains every queued connection on each signal, since several may be waiting at once.
        while (auto* socket = m_server.nextPendingConnection()) {
            // QSslServer queues a connection only once its TLS handshake has succeeded, so a
            // client that rejects the certificate is never counted.
            ++m_served;
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 21\r\n\r\n<title>Inne</title>ok");
            socket->disconnectFromHost();
        }
    });
}
