/*
 * Owns one prepared SQLite statement as a move-only handle. A move empties the source, so exactly
 * one object finalizes each handle. Text is either copied on binding or borrowed from the caller,
 * step() and execute() run the statement, and the column readers turn SQLite's values into Qt
 * types while telling a stored zero from NULL.
 */
#include "platform/store/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace platform
{

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_handle);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        // The handle already held is finalized before the other's is taken, so it is not leaked.
        // Finalizing a null handle does nothing, so an empty statement can be assigned over.
        sqlite3_finalize(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void SqliteStatement::bind(int position, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // A null QByteArray still points at "", so an empty text stays an empty text and never turns NULL.
    sqlite3_bind_text(m_handle, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindUtf8(int position, QByteArrayView utf8)
{
    // An empty text needs a pointer all the same, or SQLite binds NULL.
    sqlite3_bind_text(m_handle, position, utf8.isEmpty() ? "" : utf8.data(), int(utf8.size()), SQLITE_STATIC);
}

void SqliteStatement::bindInteger(int position, qint64 value)
{
    sqlite3_bind_int64(m_handle, position, value);
}

void SqliteStatement::bindDouble(int position, double value)
{
    sqlite3_bind_double(m_handle, position, value);
}

void SqliteStatement::bindNull(int position)
{
    sqlite3_bind_null(m_handle, position);
}

int SqliteStatement::step()
{
    return sqlite3_step(m_handle);
}

bool SqliteStatement::execute()
{
    const int result = sqlite3_step(m_handle);
    // The step's code is kept before the reset, so the caller gets the run's result. The reset
    // lets the same statement be run again, and its bindings stay in place for that run.
    sqlite3_reset(m_handle);
    return result == SQLITE_DONE;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_handle);
}

qint64 SqliteStatement::integer(int index) const
{
    return sqlite3_column_int64(m_handle, index);
}

bool SqliteStatement::integer(int index, qint64* value) const
{
    *value = sqlite3_column_int64(m_handle, index);
    // sqlite3_column_int64 gives 0 for NULL, so the type is asked only for a 0. A stored 5 returns
    // true at once, while a 0 needs the check to tell a stored 0 (true) from NULL (false).
    return *value != 0 || sqlite3_column_type(m_handle, index) != SQLITE_NULL;
}

bool SqliteStatement::real(int index, double* value) const
{
    *value = sqlite3_column_double(m_handle, index);
    return *value != 0 || sqlite3_column_type(m_handle, index) != SQLITE_NULL;
}

QString SqliteStatement::text(int index) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, index));
    // A NULL column gives a null pointer and 0 bytes, which becomes an empty QString rather than a
    // crash.
    return QString::fromUtf8(data ? data : "", sqlite3_column_bytes(m_handle, index));
}

QByteArrayView SqliteStatement::utf8(int index) const
{
    // Asked first, so that the length is that of the text form.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, index));
    return data ? QByteArrayView(data, sqlite3_column_bytes(m_handle, index)) : QByteArrayView();
}

} // namespace platform
