#pragma once

#include <QByteArrayView>
#include <QString>

struct sqlite3_stmt;

namespace platform
{

// One prepared statement; finalized when it goes. Values are always bound, never spliced into SQL.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* handle)
        : m_handle(handle)
    {
    }
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_handle != nullptr; }

    // Positions start at 1.
    void bind(int position, const QString& text);
    // The bytes are not copied: they must stay as they are until the statement has run.
    void bindUtf8(int position, QByteArrayView utf8);
    void bindInteger(int position, qint64 value);
    void bindDouble(int position, double value);
    void bindNull(int position);

    // Steps once: SQLite's result code (SQLITE_ROW, SQLITE_DONE or an error).
    int step();
    // Runs a statement that yields no rows and resets it for the next use; false on an error.
    bool execute();
    void reset();

    // Columns start at 0. Each reads its column once; only a 0 is looked at again, to tell NULL from it.
    qint64 integer(int index) const;
    // False for NULL.
    bool integer(int index, qint64* value) const;
    bool real(int index, double* value) const;
    QString text(int index) const;
    // The column's UTF-8 bytes, valid until the next step; a null view for NULL.
    QByteArrayView utf8(int index) const;

private:
    sqlite3_stmt* m_handle = nullptr;
};

} // namespace platform
