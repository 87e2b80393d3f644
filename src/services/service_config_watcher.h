#pragma once

#include "services/service_config.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace skysail {

// The services file as the running window sees it: read at start and again whenever it
// changes on disk. Editors that save by writing a new file and renaming it over the old one
// are seen too: the folder is watched as well as the file, and the file is watched anew
// after every change. A burst of changes (an editor's truncate, write, rename) is read once,
// a moment after it settles.
class ServiceConfigWatcher final : public QObject
{
    Q_OBJECT

public:
    ServiceConfigWatcher(QString path, Endpoints defaults, QObject* parent = nullptr);

    const ServiceConfig& Config() const { return m_config; }
    const Endpoints& Defaults() const { return m_defaults; }
    // Reads the file now (and watches the folder, should it have appeared since); emits
    // Changed when what the file says is not what it said before.
    void Reload();

signals:
    void Changed();
    // The file was read again, changed or not: for those who keep sections of their own in
    // it, which Config() does not hold.
    void FileRead();

private:
    void Watch();

    const QString m_path;
    const Endpoints m_defaults;
    ServiceConfig m_config;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

} // namespace skysail
