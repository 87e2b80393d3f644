#pragma once

#include <QProcess>
#include <QString>

namespace skysail::test {

// scripts/stand-in-services on free loopback ports, for the life of one test. It ends when
// its standard input closes, so it cannot outlive a test that crashed. Given a path, it
// writes the program's services file there, every address pointing at itself, as make demo
// has it do: tests read their addresses from that file, as the program does.
class StandIn
{
public:
    explicit StandIn(const QString& servicesFile = {});
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool Running() const { return m_port > 0 && m_process.state() == QProcess::Running; }
    // "http://127.0.0.1:<port>", where every link it gives starts.
    QString Base() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }

    // The first line of its log from now on that contains `text`; empty after the time-out.
    QString WaitForLine(const QString& text, int milliseconds = 20000);

private:
    QProcess m_process;
    QString m_output;
    int m_port = 0;
};

} // namespace skysail::test
