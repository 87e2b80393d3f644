#include "services/service_config_watcher.h"

#include <QFileInfo>

namespace skysail {

ServiceConfigWatcher::ServiceConfigWatcher(QString path, Endpoints defaults, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_defaults(std::move(defaults))
    , m_config(ReadServiceConfig(m_path, m_defaults))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(50);
    connect(&m_settle, &QTimer::timeout, this, &ServiceConfigWatcher::Reload);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    Watch();
}

void ServiceConfigWatcher::Watch()
{
    const QFileInfo file(m_path);
    const QString folder = file.absolutePath();
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.contains(folder) && QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    // A file replaced by a rename is a new file, and the watch may still sit on the old one
    // (which lives on while anyone holds it open): watch whatever the name stands for now.
    if (watched.contains(m_path))
        m_watcher.removePath(m_path);
    if (file.exists())
        m_watcher.addPath(m_path);
}

void ServiceConfigWatcher::Reload()
{
    Watch();
    ServiceConfig config = ReadServiceConfig(m_path, m_defaults);
    if (config != m_config) {
        m_config = std::move(config);
        emit Changed();
    }
    emit FileRead();
}

} // namespace skysail
