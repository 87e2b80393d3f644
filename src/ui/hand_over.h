#pragma once

#include "upload/hand_over_message.h"

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace skysail {

// The running copy's end of the hand-over socket. Each connection may send one message
// within the deadline; a message that is malformed, too large, too slow, or names a path
// that is not an absolute regular file is dropped and nothing of it is done. A good one is
// answered kHandOverTaken and reported once the connection's own handling is over.
class HandOverServer final : public QObject
{
    Q_OBJECT

public:
    explicit HandOverServer(QObject* parent = nullptr);
    ~HandOverServer() override;

    // Listens at that name, user-only. A socket that a killed copy left there is removed
    // first: call this only while holding the single-instance mark the name belongs to.
    bool Listen(const QString& socketName);
    QString FullName() const;

    // How long one connection may take to send its message (two seconds unless a test
    // wants it shorter), and how many may be open at once (further ones are closed at once).
    void SetDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    static constexpr int kMaxConnections = 8;

signals:
    void RequestReceived(const HandOverRequest& request);

private:
    void Accept();
    void Read(QLocalSocket* socket);

    QLocalServer* m_server;
    std::chrono::milliseconds m_deadline { 2000 };
    int m_open = 0;
};

enum class HandOverResult
{
    Taken, // the running copy took the request
    Refused, // it answered that it would not (a path that is no file)
    Unreachable, // no answer within the deadline: nothing listens, or it hangs
};

// A later copy's side: connects (trying again while the running copy may still be starting),
// sends the request and waits for the answer, all within the deadline. Blocks; runs before
// any window exists.
HandOverResult HandOver(const QString& socketName, const HandOverRequest& request, std::chrono::milliseconds deadline);

} // namespace skysail
