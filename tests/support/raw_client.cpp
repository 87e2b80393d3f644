/*
 * Wraps one loopback socket: Send writes until every byte is out or a write fails, Receive gathers
 * bytes until its deadline or the server's close, and Close, also run by the destructor, may be
 * repeated.
 */
#include "support/raw_client.h"

#include "support/loopback_socket.h"

namespace skysail::test {

RawClient::RawClient(quint16 port)
    : m_socket(ConnectToLoopback(port))
{ }

RawClient::~RawClient()
{
    Close();
}

bool RawClient::Send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    // A socket that never connected sends nothing and gives false; a partial write goes on from
    // where it stopped.
    while (m_socket != kNoSocket && sent < bytes.size()) {
        const int n = SendSome(m_socket, bytes.constData() + sent, static_cast<int>(bytes.size() - sent));
        if (n <= 0)
            return false;
        sent += n;
    }
    return m_socket != kNoSocket;
}

RawClient::Received RawClient::Receive(std::chrono::milliseconds wait)
{
    Received received;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (m_socket != kNoSocket) {
        // The wait left is recomputed each turn, so the whole call stays within wait: 480 ms into
        // a 500 ms wait leaves 20.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !ReadableWithin(m_socket, static_cast<int>(left)))
            break;
        char buffer[4096];
        const int n = ReceiveSome(m_socket, buffer, sizeof(buffer));
        if (n <= 0) {
            // A zero or failed read counts as the server ending the line.
            received.closed = true;
            break;
        }
        received.bytes.append(buffer, n);
    }
    return received;
}

void RawClient::Close()
{
    if (m_socket != kNoSocket)
        CloseSocket(m_socket);
    m_socket = kNoSocket;
}

} // namespace skysail::test
