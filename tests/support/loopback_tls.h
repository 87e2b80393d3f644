#pragma once

// The TLS side of the loopback servers (not part of their interface): OpenSSL where the
// system has it; the Windows build has none, and its TLS tests are skipped.

#include "support/loopback_socket.h"

#include <memory>

namespace skysail::test {

class TlsSession;

// A certificate and key made fresh for one server, out to the given host name.
class TlsIdentity
{
public:
    virtual ~TlsIdentity() = default;
    // The server's side of the handshake on a connected socket; null when it failed.
    virtual std::unique_ptr<TlsSession> Accept(SocketId socket) = 0;
};

class TlsSession
{
public:
    virtual ~TlsSession() = default;
    // As ReceiveSome/SendSome, through the encryption.
    virtual int Receive(char* buffer, int size) = 0;
    virtual int Send(const char* bytes, int size) = 0;
    // Sends the close notice.
    virtual void Shutdown() = 0;
};

// Null where this system's test build can make no TLS server.
std::unique_ptr<TlsIdentity> MakeTlsIdentity(const char* host);

} // namespace skysail::test
