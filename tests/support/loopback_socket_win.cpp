/*
 * Implements the same loopback socket calls on winsock, keeping each SOCKET in a SocketId and
 * casting it back through Native. Winsock is started once, lazily, by the two calls that create
 * sockets, ListenOnLoopback and ConnectToLoopback. Every other call works on a socket that one of
 * those produced, so it needs no start of its own. Sending needs no signal guard because Windows
 * raises no SIGPIPE.
 */
#include "support/loopback_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

namespace skysail::test {

namespace {

SOCKET Native(SocketId socket)
{
    return static_cast<SOCKET>(socket);
}

// Winsock wants one WSAStartup before the first call; the test program never gives it back.
void StartWinsock()
{
    // call_once makes the start happen a single time, even when several threads reach it together.
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data {};
        // Version 2.2 is requested, and the result is not checked.
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

} // namespace

SocketId ListenOnLoopback(std::uint16_t& port)
{
    StartWinsock();
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return kNoSocket;
    // Not SO_REUSEADDR: on Windows it lets another socket take the same port.
    const BOOL yes = TRUE;
    ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    int length = sizeof address;
    // If any step fails, the listener is closed and kNoSocket is returned.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::closesocket(listener);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return static_cast<SocketId>(listener);
}

SocketId AcceptWithin(SocketId listener, int milliseconds)
{
    WSAPOLLFD waiting {};
    waiting.fd = Native(listener);
    // On a listening socket, POLLRDNORM signals a pending connection, so the accept below does not
    // wait.
    waiting.events = POLLRDNORM;
    if (::WSAPoll(&waiting, 1, milliseconds) <= 0)
        return kNoSocket;
    const SOCKET socket = ::accept(Native(listener), nullptr, nullptr);
    if (socket == INVALID_SOCKET)
        return kNoSocket;
    const BOOL yes = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    return static_cast<SocketId>(socket);
}

int ReceiveSome(SocketId socket, char* buffer, int size)
{
    return ::recv(Native(socket), buffer, size, 0);
}

int SendSome(SocketId socket, const char* bytes, int size)
{
    // No flag is needed: a send to a peer that hung up fails with an error instead of a signal.
    return ::send(Native(socket), bytes, size, 0);
}

SocketId ConnectToLoopback(std::uint16_t port)
{
    StartWinsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET)
        return kNoSocket;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::closesocket(socket);
        return kNoSocket;
    }
    return static_cast<SocketId>(socket);
}

bool ReadableWithin(SocketId socket, int milliseconds)
{
    WSAPOLLFD waiting {};
    waiting.fd = Native(socket);
    waiting.events = POLLRDNORM;
    // Any event counts, including the errors and hang-ups that WSAPoll reports unasked.
    return ::WSAPoll(&waiting, 1, milliseconds) > 0;
}

void ShutdownBoth(SocketId socket)
{
    ::shutdown(Native(socket), SD_BOTH);
}

void ShutdownSending(SocketId socket)
{
    ::shutdown(Native(socket), SD_SEND);
}

void CloseWithReset(SocketId socket)
{
    // Linger switched on with zero seconds makes closesocket reset the connection instead of
    // closing it gracefully.
    const linger abortive { 1, 0 };
    ::setsockopt(Native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
    ::closesocket(Native(socket));
}

void CloseSocket(SocketId socket)
{
    ::closesocket(Native(socket));
}

} // namespace skysail::test
