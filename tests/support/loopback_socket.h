#pragma once

// The few socket calls of the loopback servers, on BSD sockets or winsock (not part of the
// servers' interface).

#include <cstdint>

namespace skysail::test {

// A socket: a descriptor on POSIX, a SOCKET on Windows.
using SocketId = std::intptr_t;
inline constexpr SocketId kNoSocket = -1;

// A listening socket on 127.0.0.1 and a free port (written to port), or kNoSocket.
SocketId ListenOnLoopback(std::uint16_t& port);
// The next connection, or kNoSocket when none came within the time; with TCP_NODELAY set,
// so that every piece a handler sends goes out as it is sent.
SocketId AcceptWithin(SocketId listener, int milliseconds);
// As recv/send: bytes moved, 0 at the end, below 0 on failure. Sending never raises
// SIGPIPE: a client that hung up is the client's business.
int ReceiveSome(SocketId socket, char* buffer, int size);
int SendSome(SocketId socket, const char* bytes, int size);
// A connection to 127.0.0.1 on that port, or kNoSocket.
SocketId ConnectToLoopback(std::uint16_t port);
// Whether something can be read (bytes, or the end of the connection) within the time.
bool ReadableWithin(SocketId socket, int milliseconds);
void ShutdownBoth(SocketId socket);
void ShutdownSending(SocketId socket);
// Closes it so that the peer sees a reset, not an orderly end.
void CloseWithReset(SocketId socket);
void CloseSocket(SocketId socket);

} // namespace skysail::test
