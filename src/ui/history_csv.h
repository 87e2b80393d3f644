#pragma once

#include "history/history_record.h"

#include <QByteArray>
#include <QString>

namespace skysail {

class HistoryStore;

// The history as a spreadsheet reads it: UTF-8 with a byte-order mark (without one, the
// spreadsheets our users have read it as the system's code page), CR LF line ends, fields
// quoted where they must be. A text field that a spreadsheet would run as a formula
// (=, +, -, @ first) gets an apostrophe in front: a file name is outside input.
QByteArray HistoryCsvHeader();
QByteArray HistoryCsvLine(const HistoryRecord& record);

struct CsvExport
{
    qint64 rows = 0;
    QString error; // empty when the file was written whole
};
// Every record that passes the filter, newest first, into a file that appears only once
// it is complete.
CsvExport ExportHistoryCsv(HistoryStore& store, const HistoryFilter& filter, const QString& path);

} // namespace skysail
