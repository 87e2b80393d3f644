#include "support/raw_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace skysail::test {

RawClient::RawClient(quint16 port)
{
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_socket >= 0 && connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        Close();
}

RawClient::~RawClient()
{
    Close();
}

bool RawClient::Send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (m_socket >= 0 && sent < bytes.size()) {
        const ssize_t n
            = send(m_socket, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return m_socket >= 0;
}

RawClient::Received RawClient::Receive(std::chrono::milliseconds wait)
{
    Received received;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (m_socket >= 0) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd ready { m_socket, POLLIN, 0 };
        if (poll(&ready, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = recv(m_socket, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            received.closed = true;
            break;
        }
        received.bytes.append(buffer, n);
    }
    return received;
}

void RawClient::Close()
{
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
}

} // namespace skysail::test
