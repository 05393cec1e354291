#pragma once

#include <QByteArray>
#include <QTcpServer>

// A server on 127.0.0.1 that answers every request with the same bytes, written as they are: for answers a
// proper server would not give (a body shorter than its announced length, no length at all, a redirect to
// another address, a body that stops halfway and waits). It runs on the test's own event loop.
class RawHttpServer : public QTcpServer {
    Q_OBJECT
public:
    // What follows the answer: the server closes the connection, or keeps it open until the client goes.
    enum class Then { Close, StayOpen };

    explicit RawHttpServer(QByteArray answer = {}, Then then = Then::Close);

    // The answer to every request from now on.
    void answerWith(QByteArray answer, Then then = Then::Close);
    // "http://127.0.0.1:<port>" followed by the path.
    QString url(const QString& path) const;
    int requestCount() const { return m_requests; }
    // Connections kept open after their answer that the client has closed.
    int closedByClient() const { return m_closedByClient; }

    // A 200 answer whose head announces that length for the body.
    static QByteArray withLength(const QByteArray& body, qint64 announced);
    // A 200 answer of the body in chunks, without an announced length.
    static QByteArray chunked(const QByteArray& body);

private:
    QByteArray m_answer;
    Then m_then = Then::Close;
    int m_requests = 0;
    int m_closedByClient = 0;
};
