#pragma once

#include "platform/ObjectModel.h"

#include <QVariant>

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

    // Positions start at 1. A null QVariant binds NULL.
    void bind(int position, const QVariant& value, AttributeType type);
    void bind(int position, const QString& text);
    void bindInteger(int position, qint64 value);
    void bindNull(int position);

    // Steps once: SQLite's result code (SQLITE_ROW, SQLITE_DONE or an error).
    int step();
    // Runs a statement that yields no rows and resets it for the next use; false on an error.
    bool execute();
    void reset();

    // Columns start at 0. NULL reads as a null QVariant.
    QVariant column(int index, AttributeType type) const;
    bool isNull(int index) const;
    qint64 integer(int index) const;
    QString text(int index) const;

private:
    sqlite3_stmt* m_handle = nullptr;
};

} // namespace platform
