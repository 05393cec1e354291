/*
 * Answers each connection's first complete request head with a fixed byte string, either at once
 * or in timed pieces, and counts requests, fully taken answers and closes by the client. Each
 * connection's state lives in dynamic properties of its socket: answered, the answer snapshot and
 * the bytes sent, then complete, counted and kept open. answered and countIfTaken both try to
 * count, so an answer is counted once, whichever of them finds the write buffer empty.
 */
#include "tests/support/RawHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

RawHttpServer::RawHttpServer(QByteArray answer, Then then)
    : m_answer(std::move(answer))
    , m_then(then)
{
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Answered once the request's head is complete.
                if (!socket->peek(1 << 16).contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                ++m_requests;
                if (m_piece <= 0) {
                    socket->write(m_answer);
                    answered(socket);
                    return;
                }
                // The socket sends the answer as it stood when the request came.
                socket->setProperty("answer", m_answer);
                socket->setProperty("sent", qsizetype(0));
                // The timer is parented to the socket, so it goes away with it.
                auto* timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [this, socket] { sendNextPiece(socket); });
                timer->start(m_interval);
            });
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { countIfTaken(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                if (socket->property("keptOpen").toBool())
                    ++m_closedByClient;
                // The socket is deleted later from the event loop, not inside its own signal.
                socket->deleteLater();
            });
        }
    });
}

void RawHttpServer::answerWith(QByteArray answer, Then then)
{
    m_answer = std::move(answer);
    m_then = then;
}

void RawHttpServer::pace(qsizetype piece, int intervalMilliseconds)
{
    m_piece = piece;
    m_interval = intervalMilliseconds;
}

void RawHttpServer::sendNextPiece(QTcpSocket* socket)
{
    const QByteArray answer = socket->property("answer").toByteArray();
    const qsizetype sent = socket->property("sent").value<qsizetype>();
    // Nothing is sent on this tick while the client has not yet taken the last piece.
    if (socket->bytesToWrite() > 0 || sent >= answer.size())
        return;
    socket->write(answer.mid(sent, m_piece));
    socket->setProperty("sent", sent + m_piece);
    // For example, 250 bytes in pieces of 100 are sent as 100, 100 and 50. After the last piece,
    // sent reaches 300, which marks the answer as answered, and later ticks return at once.
    if (sent + m_piece >= answer.size())
        answered(socket);
}

void RawHttpServer::answered(QTcpSocket* socket)
{
    socket->setProperty("complete", true);
    countIfTaken(socket);
    if (m_then == Then::Close)
        socket->disconnectFromHost();
    else
        socket->setProperty("keptOpen", true);
}

void RawHttpServer::countIfTaken(QTcpSocket* socket)
{
    // Counting needs the whole answer handed over and nothing left in the socket's buffer; each
    // answer is counted only once.
    if (!socket->property("complete").toBool() || socket->bytesToWrite() > 0 || socket->property("counted").toBool())
        return;
    socket->setProperty("counted", true);
    ++m_answersSent;
}

QString RawHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

QByteArray RawHttpServer::withLength(const QByteArray& body, qint64 announced)
{
    // The announced length may differ from the body's real size.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(announced) + "\r\n\r\n" + body;
}

QByteArray RawHttpServer::chunked(const QByteArray& body)
{
    QByteArray answer
        = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
    constexpr qsizetype chunk = 100000;
    // For example, 250000 bytes give chunks whose hex sizes are 186a0, 186a0 and c350; an empty
    // body gives only the closing zero chunk.
    for (qsizetype at = 0; at < body.size(); at += chunk) {
        const QByteArray piece = body.mid(at, chunk);
        answer += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return answer + "0\r\n\r\n";
}
