#include "platform/wave_sound.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace skysail {
namespace {

bool Mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// A sound server that takes connections and says nothing: a client's handshake fails on it.
class MuteSoundServer
{
public:
    explicit MuteSoundServer(const std::string& path)
    {
        m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        m_listening = m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && listen(m_socket, 4) == 0;
    }
    ~MuteSoundServer()
    {
        if (m_socket >= 0)
            close(m_socket);
    }
    bool Listening() const { return m_listening; }
    // Whether a client connected within the time; the connection is closed at once.
    bool Connected(int milliseconds)
    {
        pollfd waiting { m_socket, POLLIN, 0 };
        if (poll(&waiting, 1, milliseconds) != 1)
            return false;
        const int client = accept(m_socket, nullptr, nullptr);
        if (client < 0)
            return false;
        close(client);
        return true;
    }

private:
    int m_socket = -1;
    bool m_listening = false;
};

// The client library is loaded by the first sound played, on the sound's own thread, which
// goes to the sound server; a server that will not play leaves the sound silent, and the
// sound goes away without waiting for anything.
TEST(WaveSound, LoadsTheSoundClientAtTheFirstPlayAndGoesQuietlyWithoutAServer)
{
    if (Mapped("/libpulse"))
        GTEST_SKIP() << "something in this process loaded the sound client already";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string socketPath = folder.filePath(QStringLiteral("native")).toStdString();
    MuteSoundServer server(socketPath);
    ASSERT_TRUE(server.Listening());
    const char* before = std::getenv("PULSE_SERVER");
    const std::string saved = before != nullptr ? before : "";
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);

    {
        WaveSound notAWave("not a wave");
        EXPECT_FALSE(notAWave.Play());
    }
    EXPECT_FALSE(Mapped("/libpulse")) << "nothing to play, nothing loaded";

    QFile chime(QStringLiteral(":/chime.wav"));
    ASSERT_TRUE(chime.open(QIODevice::ReadOnly));
    {
        WaveSound sound(chime.readAll().toStdString());
        EXPECT_FALSE(Mapped("/libpulse")) << "made, not played";
        EXPECT_TRUE(sound.Play());
        EXPECT_TRUE(server.Connected(10000)) << "the sound never went to the sound server";
        EXPECT_TRUE(Mapped("/libpulse-simple"));
        // Played again at once: the first is cut short, and this one goes to the server too.
        EXPECT_TRUE(sound.Play());
        EXPECT_TRUE(server.Connected(10000));
    }

    if (before != nullptr)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

} // namespace
} // namespace skysail
