#pragma once

#include "services/endpoints.h"
#include "services/service_context.h"
#include "settings/kinds.h"

#include <QString>

#include <optional>

namespace skysail {

class HistoryWriter;

// One entry uploaded as UploadEntry does it, and, when the row that comes back is a link,
// handed to the history writer (when there is one) with the bytes the service got. Every
// way an upload happens goes through here, so every link lands in the history; handing it
// over only queues it.
QString UploadAndRecord(HostKind host, const QString& entry, bool network, ServiceContext& context,
    const Endpoints& endpoints, HistoryWriter* history);

// Hands one link to the writer as UploadAndRecord does: the record made, the bytes queued.
void RecordUpload(HistoryWriter& history, HostKind host, const QString& entry, bool network, const QString& link,
    QByteArray uploaded);

// A row is a link when it is one http(s) address with a host and no white space; anything
// else is an error text, whatever words it holds.
bool IsLinkRow(const QString& row);

// The service's name in the history: "sinaimg", "sm" or "upload", as skysail-upload takes it.
QString ServiceId(HostKind host);
std::optional<HostKind> HostByServiceId(const QString& id);
// The service as the window names it: Sinaimg, the SM domain, Upload; an unknown name as it is.
QString ServiceLabel(const QString& id);

// What the history calls an entry: a file's name, or the last part of an address (its host
// when the path has none).
QString EntryName(const QString& entry, bool network);

} // namespace skysail
