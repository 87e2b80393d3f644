/*
 * Wraps one SQLite connection and its prepared statements so that each handle is released by its
 * destructor. Failures come back as extended result codes. Statements are prepared against the
 * handle a SqliteDb holds, and Step, ErrorCode and Prepared report through the same codes.
 */
#include "history/sqlite_db.h"

#include <sqlite3.h>

namespace skysail {

SqliteDb::~SqliteDb()
{
    Close();
}

int SqliteDb::Open(const QString& path, bool create)
{
    // Closing first keeps a second Open from leaking the earlier handle.
    Close();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    // SQLite may hand back a handle even when opening fails. Extended codes are switched on so
    // that later ErrorCode calls return them.
    if (m_db != nullptr)
        sqlite3_extended_result_codes(m_db, 1);
    if (code != SQLITE_OK) {
        // The code is read before Close discards the handle that holds it. Without a handle, the
        // plain code is all there is.
        const int extended = m_db != nullptr ? sqlite3_extended_errcode(m_db) : code;
        Close();
        return extended;
    }
    return SQLITE_OK;
}

void SqliteDb::Close()
{
    if (m_db != nullptr)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

int SqliteDb::Exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

int SqliteDb::ErrorCode() const
{
    return m_db != nullptr ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN;
}

QString SqliteDb::ErrorText() const
{
    return m_db != nullptr ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open");
}

bool SqliteDb::FileMoved() const
{
    int moved = 0;
    // A file control that fails counts as not moved.
    if (m_db == nullptr || sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        return false;
    return moved != 0;
}

SqliteStatement::SqliteStatement(const SqliteDb& db, const char* sql)
{
    // Without a connection this is SQLITE_MISUSE and SQLite is not called. m_statement stays null
    // on any failure, so Prepared is false.
    m_prepareCode
        = db.Handle() != nullptr ? sqlite3_prepare_v2(db.Handle(), sql, -1, &m_statement, nullptr) : SQLITE_MISUSE;
    if (m_prepareCode != SQLITE_OK && db.Handle() != nullptr)
        m_prepareCode = sqlite3_extended_errcode(db.Handle());
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::Bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

void SqliteStatement::Bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, since utf8 is gone when this returns.
    sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::Bind(int index, const QByteArray& value)
{
    sqlite3_bind_blob(m_statement, index, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::BindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
}

int SqliteStatement::Step()
{
    if (m_statement == nullptr)
        return SQLITE_MISUSE;
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW || code == SQLITE_DONE)
        return code;
    // Errors are read back as the extended code of the statement's own connection.
    return sqlite3_extended_errcode(sqlite3_db_handle(m_statement));
}

void SqliteStatement::Reset()
{
    sqlite3_reset(m_statement);
    // Clearing the bindings as well means a reused statement never carries an earlier value into
    // the next run.
    sqlite3_clear_bindings(m_statement);
}

bool SqliteStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::Int(int column) const
{
    const int type = sqlite3_column_type(m_statement, column);
    // A text column holding digits gives 0 here instead of being converted.
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        return 0;
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::Text(int column) const
{
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The byte count keeps any zero byte inside the text.
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::Blob(int column, qsizetype maxBytes) const
{
    if (sqlite3_column_type(m_statement, column) != SQLITE_BLOB)
        return {};
    const int size = sqlite3_column_bytes(m_statement, column);
    // The size is checked before anything is copied. For example, a 70000-byte blob read with
    // maxBytes 65536 gives an empty array.
    if (size > maxBytes)
        return {};
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)), size);
}

} // namespace skysail
