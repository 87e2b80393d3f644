#pragma once

#include "support/loopback_socket.h"

#include <QByteArray>

#include <chrono>

namespace skysail::test {

// A TCP client on 127.0.0.1 that sends exactly what it is given, when it is told to: for
// requests no HTTP library would send (trickled, stalled, oversized chunks).
class RawClient
{
public:
    explicit RawClient(quint16 port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return m_socket != kNoSocket; }
    // False once the server has closed or reset the line.
    bool Send(const QByteArray& bytes);

    struct Received
    {
        QByteArray bytes;
        bool closed = false; // the server ended the connection (in order or with a reset)
    };
    // What arrives until the server ends the connection or `wait` has passed.
    Received Receive(std::chrono::milliseconds wait);
    void Close();

private:
    SocketId m_socket = kNoSocket;
};

} // namespace skysail::test
