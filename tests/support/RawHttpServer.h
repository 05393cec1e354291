#pragma once

#include <QByteArray>
#include <QTcpServer>

class QTcpSocket;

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
    // Answers from now on go out one piece each interval, the next piece only once the client has taken the
    // last: a slow server, which stops sending while its client stops reading.
    void pace(qsizetype piece, int intervalMilliseconds);
    // "http://127.0.0.1:<port>" followed by the path.
    QString url(const QString& path) const;
    int requestCount() const { return m_requests; }
    // Answers whose last byte the client has taken.
    int answersSent() const { return m_answersSent; }
    // Connections kept open after their answer that the client has closed.
    int closedByClient() const { return m_closedByClient; }

    // A 200 answer whose head announces that length for the body.
    static QByteArray withLength(const QByteArray& body, qint64 announced);
    // A 200 answer of the body in chunks, without an announced length.
    static QByteArray chunked(const QByteArray& body);

private:
    void sendNextPiece(QTcpSocket* socket);
    // The whole answer has been handed to the socket.
    void answered(QTcpSocket* socket);
    void countIfTaken(QTcpSocket* socket);

    QByteArray m_answer;
    Then m_then = Then::Close;
    qsizetype m_piece = 0;
    int m_interval = 0;
    int m_requests = 0;
    int m_answersSent = 0;
    int m_closedByClient = 0;
};
