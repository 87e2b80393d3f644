#pragma once

// A server on 127.0.0.1 that reads each request whole (honouring Expect: 100-continue) and
// answers with the same canned reply, headers and body in one write, then closes: the far
// end of the benchmarks' uploads, doing as little as a server can.

#include <QByteArray>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class LoopbackSink
{
public:
    explicit LoopbackSink(QByteArray reply)
        : m_reply(std::move(reply))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The port is left at zero so the kernel picks a free one; getsockname then reads the
        // chosen port back into address.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Loop(); });
    }
    ~LoopbackSink()
    {
        // Loop checks m_stop only between connections, so join waits for any connection in
        // progress to finish.
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    LoopbackSink(const LoopbackSink&) = delete;
    LoopbackSink& operator=(const LoopbackSink&) = delete;

    // "http://127.0.0.1:<port>" followed by path.
    QByteArray Url(const QByteArray& path) const { return "http://127.0.0.1:" + QByteArray::number(m_port) + path; }
    int Requests() const { return m_requests; }
    // Bytes of request bodies received so far.
    long long BodyBytes() const { return m_bodyBytes; }

private:
    void Loop()
    {
        std::vector<char> buffer(1 << 20);
        while (!m_stop) {
            pollfd waiting { m_listener, POLLIN, 0 };
            // The 50 ms timeout bounds how long an idle loop takes to notice m_stop.
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int socket = ::accept(m_listener, nullptr, nullptr);
            if (socket < 0)
                continue;
            const int yes = 1;
            ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            QByteArray head;
            long long bodyLeft = -1;
            while (true) {
                const long got = ::recv(socket, buffer.data(), buffer.size(), 0);
                if (got <= 0)
                    break;
                if (bodyLeft < 0) {
                    head.append(buffer.data(), got);
                    const qsizetype end = head.indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    const QByteArray lower = head.left(end).toLower();
                    if (lower.contains("expect: 100-continue"))
                        ::send(socket, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
                    const qsizetype at = lower.indexOf("content-length:");
                    // 15 is the length of "content-length:", and the value runs up to the next
                    // '\r'. For example, "content-length: 20000000\r" gives 20000000 after
                    // trimming. A missing header counts as a zero-length body.
                    const long long length
                        = at < 0 ? 0 : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    // Body bytes that arrived in the same reads as the headers are already
                    // consumed. For example, with 10,000 bytes in head and the blank line at 150,
                    // 9,846 body bytes are in hand, so bodyLeft is length - 9846.
                    bodyLeft = length - (head.size() - end - 4);
                    // This adds the declared length as soon as the headers are parsed, not the
                    // bytes actually received.
                    m_bodyBytes += length;
                } else {
                    bodyLeft -= got;
                }
                // A body that is empty or already complete gets its reply at once, without another
                // recv.
                if (bodyLeft <= 0)
                    break;
            }
            // The request is counted even when the peer closed or failed before its whole body
            // arrived.
            ++m_requests;
            ::send(socket, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
            ::shutdown(socket, SHUT_WR);
            ::close(socket);
        }
    }

    const QByteArray m_reply;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_requests { 0 };
    std::atomic<long long> m_bodyBytes { 0 };
    std::thread m_thread;
};
