#include "support/stand_in.h"

#include "support/platform_skip.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace skysail::test {

StandIn::StandIn(const QString& servicesFile)
{
    if (OnWindows())
        return; // the tests that use it skip there
    // Port 0 on both listeners lets the program pick free ports; the real one comes back in the
    // ready line.
    QStringList arguments { "--port", "0", "--sinaimg-upload-port", "0", "--exit-on-stdin-eof" };
    if (!servicesFile.isEmpty())
        arguments += { "--services-file", servicesFile };
    m_process.setProgram(QStringLiteral(SKYSAIL_STAND_IN_SERVICES));
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    const QString ready = WaitForLine(QStringLiteral("ready "));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("ready port=(\\d+) ")).match(ready);
    if (match.hasMatch())
        m_port = match.captured(1).toInt();
}

StandIn::~StandIn()
{
    m_process.closeWriteChannel();
    // Closing standard input lets it end on its own; it is killed only after five seconds.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QString StandIn::WaitForLine(const QString& text, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        qsizetype end = m_output.indexOf(QLatin1Char('\n'));
        while (end >= 0) {
            const QString line = m_output.left(end);
            // Each complete line is dropped once read, matched or not, so a later call never sees
            // it again; a partial line without its newline stays in m_output for the next round.
            m_output.remove(0, end + 1);
            if (line.contains(text))
                return line;
            end = m_output.indexOf(QLatin1Char('\n'));
        }
        const qint64 left = milliseconds - timer.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return QString();
        m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 200)));
    }
}

} // namespace skysail::test
