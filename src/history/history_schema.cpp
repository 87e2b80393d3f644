#include "history/history_schema.h"

#include "history/sqlite_db.h"

#include <sqlite3.h>

namespace skysail {
namespace {

// The records, as in version 1 less its thumbnail column.
const char* const kCreateRecords = "CREATE TABLE records("
                                   " id INTEGER PRIMARY KEY,"
                                   " time INTEGER NOT NULL,"
                                   " service TEXT NOT NULL,"
                                   " source TEXT NOT NULL,"
                                   " link TEXT NOT NULL,"
                                   " name TEXT NOT NULL,"
                                   " byte_size INTEGER NOT NULL DEFAULT 0,"
                                   " width INTEGER NOT NULL DEFAULT 0,"
                                   " height INTEGER NOT NULL DEFAULT 0);"
                                   "CREATE INDEX records_by_time ON records(time);";

// Version 2's additions. The index holds only which records have a triple (detail=none):
// a third of the size of one with positions, and every candidate is checked anyway. The
// triggers keep it and the thumbnails in step with the records, whoever changes them.
const char* const kCreateVersion2Parts
    = "CREATE TABLE thumbnails(id INTEGER PRIMARY KEY, picture BLOB NOT NULL);"
      "CREATE VIRTUAL TABLE records_search USING fts5(name, link, content='records', content_rowid='id',"
      " tokenize='trigram', detail='none', columnsize=0);"
      "CREATE TRIGGER records_added AFTER INSERT ON records BEGIN"
      " INSERT INTO records_search(rowid, name, link) VALUES (new.id, new.name, new.link);"
      " END;"
      "CREATE TRIGGER records_removed AFTER DELETE ON records BEGIN"
      " INSERT INTO records_search(records_search, rowid, name, link) VALUES ('delete', old.id, old.name, old.link);"
      " DELETE FROM thumbnails WHERE id = old.id;"
      " END;"
      "CREATE TRIGGER records_changed AFTER UPDATE ON records BEGIN"
      " INSERT INTO records_search(records_search, rowid, name, link) VALUES ('delete', old.id, old.name, old.link);"
      " INSERT INTO records_search(rowid, name, link) VALUES (new.id, new.name, new.link);"
      " END;";

// Version 1 kept every thumbnail in its record; the newest ones move to their own table
// (a hostile oversized one stays behind), then the index is built from the records.
const char* const kMigrate1To2 = "INSERT INTO thumbnails(id, picture)"
                                 " SELECT id, thumbnail FROM records"
                                 " WHERE typeof(thumbnail) = 'blob' AND length(thumbnail) <= 65536"
                                 " ORDER BY id DESC LIMIT 10000;"
                                 "ALTER TABLE records DROP COLUMN thumbnail;";

bool ReadVersion(SqliteDb& db, int& version)
{
    SqliteStatement statement(db, "PRAGMA user_version");
    if (statement.Step() != SQLITE_ROW)
        return false;
    version = static_cast<int>(statement.Int(0));
    return true;
}

bool HasTables(SqliteDb& db, bool& any)
{
    SqliteStatement statement(db, "SELECT count(*) FROM sqlite_master");
    if (statement.Step() != SQLITE_ROW)
        return false;
    any = statement.Int(0) > 0;
    return true;
}

bool SetVersion(SqliteDb& db)
{
    const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(kHistorySchemaVersion);
    return db.Exec(sql.constData()) == SQLITE_OK;
}

// Inside the write lock: the version may have moved since it was first read.
SchemaState Upgrade(SqliteDb& db)
{
    int version = 0;
    if (!ReadVersion(db, version))
        return SchemaState::Failed;
    if (version == kHistorySchemaVersion)
        return SchemaState::Current;
    if (version > kHistorySchemaVersion)
        return SchemaState::Newer;
    if (version == 0) {
        bool any = false;
        if (!HasTables(db, any))
            return SchemaState::Failed;
        if (any)
            return SchemaState::Foreign;
        if (db.Exec(kCreateRecords) != SQLITE_OK)
            return SchemaState::Failed;
    } else if (version != 1) {
        return SchemaState::Foreign;
    }
    if (db.Exec(kCreateVersion2Parts) != SQLITE_OK)
        return SchemaState::Failed;
    if (version == 1) {
        if (db.Exec(kMigrate1To2) != SQLITE_OK
            || db.Exec("INSERT INTO records_search(records_search) VALUES ('rebuild')") != SQLITE_OK)
            return SchemaState::Failed;
    }
    return SetVersion(db) ? SchemaState::Current : SchemaState::Failed;
}

} // namespace

SchemaOutcome PrepareSchema(SqliteDb& db)
{
    const auto failed = [&db] { return SchemaOutcome { SchemaState::Failed, db.ErrorCode(), db.ErrorText() }; };
    int version = 0;
    if (!ReadVersion(db, version))
        return failed();
    if (version == kHistorySchemaVersion)
        return { SchemaState::Current, 0, {} };
    if (version > kHistorySchemaVersion)
        return { SchemaState::Newer, 0, {} };

    if (db.Exec("BEGIN IMMEDIATE") != SQLITE_OK)
        return failed();
    const SchemaState state = Upgrade(db);
    if (state == SchemaState::Current && db.Exec("COMMIT") == SQLITE_OK)
        return { state, 0, {} };
    // The failure's own code, before the rollback replaces it.
    const SchemaOutcome outcome
        = state == SchemaState::Current || state == SchemaState::Failed ? failed() : SchemaOutcome { state, 0, {} };
    db.Exec("ROLLBACK");
    return outcome;
}

} // namespace skysail
