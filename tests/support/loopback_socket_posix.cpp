/*
 * Implements the loopback socket calls on BSD sockets. ListenOnLoopback also ignores SIGPIPE for
 * the whole process. AcceptWithin and ConnectToLoopback hand out the sockets that the receive,
 * send, poll, shutdown and close calls then work on. Each of the three creating calls makes its
 * socket close-on-exec. Failures come back as kNoSocket or a negative count.
 */
#include "support/loopback_socket.h"

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace skysail::test {

SocketId ListenOnLoopback(std::uint16_t& port)
{
    // A client that hangs up while a TLS write is under way must not end the test run.
    std::signal(SIGPIPE, SIG_IGN);
    // SOCK_CLOEXEC keeps the descriptor out of any program the tests start through exec.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return kNoSocket;
    // SO_REUSEADDR lets a new listener bind while earlier connections still sit in TIME_WAIT; a
    // failure to set it is ignored.
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // If any of the three steps fails, the listener is closed, so the caller never holds a
    // half-made one.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return listener;
}

SocketId AcceptWithin(SocketId listener, int milliseconds)
{
    // A timeout (poll gives 0) and a poll error (below 0) both end in kNoSocket.
    pollfd waiting { static_cast<int>(listener), POLLIN, 0 };
    if (::poll(&waiting, 1, milliseconds) <= 0)
        return kNoSocket;
    const int socket = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0)
        return kNoSocket;
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return socket;
}

int ReceiveSome(SocketId socket, char* buffer, int size)
{
    return static_cast<int>(::recv(static_cast<int>(socket), buffer, static_cast<size_t>(size), 0));
}

int SendSome(SocketId socket, const char* bytes, int size)
{
    return static_cast<int>(::send(static_cast<int>(socket), bytes, static_cast<size_t>(size), MSG_NOSIGNAL));
}

SocketId ConnectToLoopback(std::uint16_t port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return kNoSocket;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return kNoSocket;
    }
    return socket;
}

bool ReadableWithin(SocketId socket, int milliseconds)
{
    pollfd waiting { static_cast<int>(socket), POLLIN, 0 };
    // Any reported event counts, so a hang-up or error, which poll reports unasked, also reads as
    // readable.
    return ::poll(&waiting, 1, milliseconds) > 0;
}

void ShutdownBoth(SocketId socket)
{
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void ShutdownSending(SocketId socket)
{
    ::shutdown(static_cast<int>(socket), SHUT_WR);
}

void CloseWithReset(SocketId socket)
{
    // Linger switched on with zero seconds makes close drop unsent data and send a reset.
    const linger abortive { 1, 0 };
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(static_cast<int>(socket));
}

void CloseSocket(SocketId socket)
{
    ::close(static_cast<int>(socket));
}

} // namespace skysail::test
