/*
 * Carries one hand-over request from a later start of the program to the running one over a local
 * socket. On the server side, Accept admits up to kMaxConnections at a time and gives each a
 * single-shot timer that aborts it at the deadline. Read peeks at the bounded buffer until
 * DecodeHandOver reports a whole message, answers with one byte and emits RequestReceived through
 * a queued call. On the client side, HandOver uses one QDeadlineTimer for connecting, retrying,
 * writing and waiting for that byte, so the whole exchange ends within the given deadline.
 */
#include "ui/hand_over.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace skysail {

HandOverServer::HandOverServer(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // UserAccessOption lets only the same user connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &HandOverServer::Accept);
}

HandOverServer::~HandOverServer()
{
    m_server->close();
}

bool HandOverServer::Listen(const QString& socketName)
{
    // An empty name is refused before any leftover socket file is touched.
    if (socketName.isEmpty())
        return false;
    // A socket file left behind under this name would otherwise make listen fail.
    QLocalServer::removeServer(socketName);
    return m_server->listen(socketName);
}

QString HandOverServer::FullName() const
{
    return m_server->fullServerName();
}

void HandOverServer::Accept()
{
    // One newConnection signal may stand for several connections, so all pending ones are taken
    // here.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // A connection over the limit is aborted without being counted, and it gets no
        // disconnected handler that would lower m_open.
        if (m_open >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_open;
        // The buffer lives with the socket: it holds at most one message.
        socket->setReadBufferSize(kHandOverHeaderBytes + kHandOverMaxPayload + 1);
        // The timer is a child of the socket, so it goes when the socket is deleted.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        // The deadline counts from acceptance and covers the whole message, not the gaps between
        // bytes.
        deadline->start(m_deadline);
        // Bytes that arrived before readyRead was connected raise no signal of their own, so they
        // are read now.
        if (socket->bytesAvailable() > 0)
            Read(socket);
    }
}

void HandOverServer::Read(QLocalSocket* socket)
{
    // Peeked, not read: what arrived so far stays in the socket's bounded buffer until the
    // message is whole.
    const QByteArray received = socket->peek(kHandOverHeaderBytes + kHandOverMaxPayload + 1);
    const HandOverDecoding decoding = DecodeHandOver(received);
    switch (decoding.status) {
    case HandOverDecoding::Status::NeedMore:
        return;
    case HandOverDecoding::Status::Malformed:
        // Dropping the readyRead handler first means no later Read runs against the socket being
        // aborted.
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        socket->abort();
        return;
    case HandOverDecoding::Status::Done:
        break;
    }
    // One message per connection: whatever else comes is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // This discards the decoded bytes still held by the peek; later bytes are never looked at
    // because the handler is gone.
    socket->readAll();
    const HandOverRequest request = *decoding.request;
    // all_of over no paths is true, so a request that names no path is answered as taken.
    const bool sound = std::all_of(request.paths.cbegin(), request.paths.cend(), IsHandOverPathSound);
    socket->write(QByteArray(1, sound ? kHandOverTaken : kHandOverRefused));
    socket->flush();
    // The reply byte is flushed before the close is asked for.
    socket->disconnectFromServer();
    if (!sound)
        return;
    // Taking files in runs events of its own: not from inside this socket's signal.
    QMetaObject::invokeMethod(
        this, [this, request] { emit RequestReceived(request); }, Qt::QueuedConnection);
}

HandOverResult HandOver(const QString& socketName, const HandOverRequest& request, std::chrono::milliseconds deadline)
{
    const QByteArray message = EncodeHandOver(request);
    // An empty encoding is reported as unreachable without trying to connect.
    if (socketName.isEmpty() || message.isEmpty())
        return HandOverResult::Unreachable;
    // One timer covers every step below, so retries, writing and waiting together stay within the
    // deadline.
    const QDeadlineTimer timer(deadline);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketName);
        if (socket.waitForConnected(static_cast<int>(timer.remainingTime())))
            break;
        // The running copy may hold the mark but not yet listen: it is still starting.
        if (timer.hasExpired())
            return HandOverResult::Unreachable;
        // The failed attempt is reset before the next connectToServer.
        socket.abort();
        // Pauses 100 ms between attempts, or less when less time remains.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(100, timer.remainingTime())));
        if (timer.hasExpired())
            return HandOverResult::Unreachable;
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (timer.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(timer.remainingTime())))
            return HandOverResult::Unreachable;
    }
    // Waits for the single answer byte.
    while (socket.bytesAvailable() < 1) {
        if (timer.hasExpired() || !socket.waitForReadyRead(static_cast<int>(timer.remainingTime())))
            return HandOverResult::Unreachable;
    }
    char answer = 0;
    socket.getChar(&answer);
    // Any byte other than kHandOverTaken counts as refused.
    return answer == kHandOverTaken ? HandOverResult::Taken : HandOverResult::Refused;
}

} // namespace skysail
