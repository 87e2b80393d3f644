/*
 * Runs an HTTP/1.1 test server on loopback: an acceptor thread polls the listener every 50 ms and
 * starts one worker per connection. Each worker splits its bytes into requests by the blank line
 * and Content-Length, records each one and hands it to the handler with a Connection. The mutex
 * guards the requests, the open sockets, the accept count and the stopping flag, and the condition
 * variable wakes both WaitForRequests and stalled handlers. Destruction sets stopping, shuts the
 * open sockets so that blocked receives return, then joins every thread.
 */
#include "support/loopback_server.h"

#include "support/loopback_tls.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace skysail::test {

QByteArray CapturedRequest::Header(const QByteArray& name) const
{
    for (const QByteArray& line : headerLines) {
        const qsizetype colon = line.indexOf(':');
        // Names are compared without case after trimming; a line without a colon never matches.
        if (colon >= 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QList<QByteArray> CapturedRequest::HeaderNames() const
{
    QList<QByteArray> names;
    for (const QByteArray& line : headerLines)
        names.append(line.left(line.indexOf(':')));
    return names;
}

LoopbackServer::LoopbackServer(Handler handler, Transport transport)
    : m_handler(std::move(handler))
    , m_wantsTls(transport == Transport::Tls)
{
    if (m_wantsTls) {
        m_tls = MakeTlsIdentity(kCertificateHost);
        // Construction goes on without TLS, and Serve then drops every connection.
        if (!m_tls)
            ADD_FAILURE() << "no TLS loopback server on this system: skip the test here";
    }
    m_listener = ListenOnLoopback(m_port);
    if (m_listener == kNoSocket)
        ADD_FAILURE() << "no loopback port to listen on";
    // Started last, once m_listener and m_port are set, since the thread reads both.
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Shutting the sockets down makes workers blocked in a receive return, so their joins can
        // finish.
        for (SocketId socket : m_sockets)
            ShutdownBoth(socket);
    }
    m_changed.notify_all();
    // The acceptor is joined first; it adds no worker once stopping is set, so m_workers no longer
    // changes while the workers are joined.
    m_acceptor.join();
    for (std::thread& worker : m_workers)
        worker.join();
    if (m_listener != kNoSocket)
        CloseSocket(m_listener);
}

QByteArray LoopbackServer::Url(const QByteArray& path) const
{
    return (m_wantsTls ? "https" : "http") + QByteArray("://127.0.0.1:") + QByteArray::number(m_port) + path;
}

std::vector<CapturedRequest> LoopbackServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int LoopbackServer::AcceptedConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

bool LoopbackServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // Requests recorded before the call count too: with count 2 and two already in, it returns
    // true at once.
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

LoopbackServer::Handler LoopbackServer::Canned(QByteArray reply)
{
    return [reply](const CapturedRequest&, Connection& connection) { connection.Send(reply); };
}

bool LoopbackServer::Stopping() const
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void LoopbackServer::WaitUntilStopping()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopping; });
}

void LoopbackServer::AcceptLoop()
{
    if (m_listener == kNoSocket)
        return;
    while (!Stopping()) {
        const SocketId socket = AcceptWithin(m_listener, 50);
        if (socket == kNoSocket)
            continue;
        std::lock_guard lock(m_mutex);
        // Checked again under the lock: a socket added after the destructor's shutdown loop would
        // leave a worker blocked forever.
        if (m_stopping) {
            CloseSocket(socket);
            break;
        }
        ++m_accepted;
        m_sockets.push_back(socket);
        m_workers.emplace_back([this, socket] { Serve(socket); });
    }
}

namespace {

// A missing or non-numeric value gives 0, so such a request is taken to have no body.
qsizetype ContentLength(const QList<QByteArray>& headerLines)
{
    CapturedRequest probe;
    probe.headerLines = headerLines;
    return probe.Header("Content-Length").toLongLong();
}

} // namespace

void LoopbackServer::Serve(SocketId socket)
{
    std::unique_ptr<TlsSession> tls;
    if (m_wantsTls) {
        if (m_tls)
            tls = m_tls->Accept(socket);
        if (!tls) {
            Forget(socket);
            CloseSocket(socket);
            return;
        }
    }
    const auto receive = [&](char* buffer, int size) -> int {
        return tls ? tls->Receive(buffer, size) : ReceiveSome(socket, buffer, size);
    };

    Connection connection(*this, socket, tls.get());
    // Bytes past the current request stay in pending, so pipelined requests are served in turn.
    QByteArray pending;
    char buffer[65536];
    bool open = true;
    while (open && !connection.m_closed) {
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) {
            const int got = receive(buffer, sizeof buffer);
            // Zero or less means the peer closed or the socket was shut down; the connection then
            // ends in order.
            if (got <= 0)
                break;
            pending.append(buffer, got);
            continue;
        }
        CapturedRequest request;
        // Split on LF with a trailing CR chopped, so bare LF line ends are accepted too.
        const QList<QByteArray> lines = pending.left(end).split('\n');
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (request.requestLine.isEmpty())
                request.requestLine = line;
            else
                request.headerLines.append(line);
        }
        const QList<QByteArray> words = request.requestLine.split(' ');
        request.method = words.value(0);
        request.target = words.value(1);
        const qsizetype bodyLength = request.method == "CONNECT" ? 0 : ContentLength(request.headerLines);
        // e.g. pending "GET / HTTP/1.1\r\nHost: x\r\n\r\n" gives end 23 and, without
        // Content-Length, total 27.
        const qsizetype total = end + 4 + bodyLength;
        while (pending.size() < total) {
            const int got = receive(buffer, sizeof buffer);
            if (got <= 0) {
                open = false;
                break;
            }
            pending.append(buffer, got);
        }
        if (!open)
            break;
        request.raw = pending.left(total);
        request.body = request.raw.mid(end + 4);
        pending.remove(0, total);
        {
            // Recorded and announced before the handler runs, so a waiting test wakes even when
            // the handler stalls.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        m_changed.notify_all();
        m_handler(request, connection);
        // Reset has already forgotten and closed the socket, so the shutdown below must not touch
        // it.
        if (connection.m_socket == kNoSocket)
            return; // reset by the handler
    }
    if (tls)
        tls->Shutdown();
    ShutdownSending(socket);
    Forget(socket);
    CloseSocket(socket);
}

// Taken off the list before it is closed, so that the destructor never shuts down a
// descriptor number that the process has meanwhile reused.
void LoopbackServer::Forget(SocketId socket)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_sockets, socket);
}

void Connection::Send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size() && m_socket != kNoSocket) {
        // Pieces of at most 1 MiB keep the length within the int the send calls take; a partial
        // write advances by what went out.
        const int chunk = static_cast<int>(std::min<qsizetype>(bytes.size() - sent, 1 << 20));
        const int wrote = m_tls ? m_tls->Send(bytes.constData() + sent, chunk)
                                : SendSome(m_socket, bytes.constData() + sent, chunk);
        if (wrote <= 0)
            return;
        sent += wrote;
    }
}

void Connection::Reset()
{
    if (m_socket == kNoSocket)
        return;
    m_server.Forget(m_socket);
    CloseWithReset(m_socket);
    m_socket = kNoSocket;
}

void Connection::Stall()
{
    // Holds this worker, and so its connection, until the destructor sets stopping; the serving
    // loop then leaves.
    m_server.WaitUntilStopping();
    m_closed = true;
}

QByteArray HttpReply(int status, const QList<QByteArray>& headerLines, const QByteArray& body)
{
    // Other statuses get the reason "Status", e.g. 500 gives "HTTP/1.1 500 Status".
    const char* reason = status == 200 ? "OK"
        : status == 301                ? "Moved Permanently"
        : status == 302                ? "Found"
        : status == 404                ? "Not Found"
                                       : "Status";
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const QByteArray& line : headerLines)
        reply += line + "\r\n";
    // Content-Length always comes from the body, so an empty body gives "Content-Length: 0".
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return reply;
}

} // namespace skysail::test
