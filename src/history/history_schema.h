#pragma once

#include <QString>

namespace skysail {

class SqliteDb;

// The layout of the history file, numbered in PRAGMA user_version.
//   1  one table of records, the thumbnail in the record, no search index
//   2  thumbnails in a table of their own (a scan of the records no longer reads them),
//      a trigram index of name and link, kept in step by triggers
inline constexpr int kHistorySchemaVersion = 2;

// Thumbnails are kept for this many of the newest records: they are most of the file, and
// an old upload is found by its name and link. Ten thousand keep a file of 100,000
// records near 40 MB.
inline constexpr int kKeptThumbnails = 10000;

enum class SchemaState
{
    Current, // ready to read and write
    Newer, // written by a later version of the program: read it if possible, never write
    Foreign, // not a history file of ours (tables, but none of our layouts)
    Failed, // SQLite said no; see the connection's error
};

// Brings the file to the current layout: creates it in an empty file, migrates an older one
// in one transaction (whoever opens first migrates; a second process waits and finds it
// done). Leaves a newer file untouched.
struct SchemaOutcome
{
    SchemaState state = SchemaState::Failed;
    int code = 0; // SQLite's extended code when Failed
    QString error;
};
SchemaOutcome PrepareSchema(SqliteDb& db);

} // namespace skysail
