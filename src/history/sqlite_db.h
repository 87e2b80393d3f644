#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace skysail {

// One SQLite connection, closed with the object. Paths go to SQLite as UTF-8, which it
// turns into the system's own form on every platform.
class SqliteDb
{
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // SQLite's result code; the connection is usable only on SQLITE_OK.
    int Open(const QString& path, bool create);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }

    // Runs statements that return no rows; SQLite's result code.
    int Exec(const char* sql);
    // The extended code and message of the last failure, for the user and the log.
    int ErrorCode() const;
    QString ErrorText() const;
    // Another process renamed or removed the file under this connection.
    bool FileMoved() const;

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement. Reads are bounded by the connection's length limit, so a hostile
// file cannot make one value fill the memory.
class SqliteStatement
{
public:
    SqliteStatement(const SqliteDb& db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool Prepared() const { return m_statement != nullptr; }
    int PrepareCode() const { return m_prepareCode; }

    void Bind(int index, qint64 value);
    void Bind(int index, const QString& value);
    void Bind(int index, const QByteArray& value);
    void BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    void Reset();

    bool IsNull(int column) const;
    // 0 for anything that is not a number.
    qint64 Int(int column) const;
    // Text of a text column, "" for any other type.
    QString Text(int column) const;
    // The bytes of a blob column, empty for any other type or past maxBytes.
    QByteArray Blob(int column, qsizetype maxBytes) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_prepareCode = 0;
};

} // namespace skysail
