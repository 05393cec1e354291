#pragma once

#include <QByteArray>
#include <QTcpServer>

// A server on 127.0.0.1 that answers every request with the same bytes, written as they are, and then
// closes the connection: for answers a proper server would not give (a body shorter than its announced
// length, no length at all).
class RawHttpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit RawHttpServer(QByteArray answer);

    // "http://127.0.0.1:<port>" followed by the path.
    QString url(const QString& path) const;
    int requestCount() const { return m_requests; }

private:
    QByteArray m_answer;
    int m_requests = 0;
};
