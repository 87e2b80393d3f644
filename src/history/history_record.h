#pragma once

#include <QByteArray>
#include <QString>

namespace skysail {

// One successful upload as the history keeps it.
struct HistoryRecord
{
    qint64 id = 0; // given by the store; newer records have higher ids
    qint64 time = 0; // when the link came back, milliseconds since 1970 (UTC)
    QString service; // "sinaimg", "sm" or "upload"; anything else is shown as it is
    QString source; // the file path or the address uploaded
    QString link;
    QString name; // the file name, or the last part of the address
    qint64 byteSize = 0; // of what the service got
    int width = 0; // pixels; 0 when the picture could not be read
    int height = 0;
    QByteArray thumbnail; // JPEG, at most kThumbnailSide pixels a side; only when recording
    bool unreadable = false; // a row of the file that could not be read back
};

// Which records a list shows: those whose name or link holds every word of `search`
// (any case), and, when `since` is set, those recorded at or after it.
struct HistoryFilter
{
    QString search;
    qint64 since = 0; // milliseconds since 1970; 0 for all

    bool operator==(const HistoryFilter&) const = default;
};

inline constexpr int kThumbnailSide = 64;

} // namespace skysail
