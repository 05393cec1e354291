/*
 * Wraps one sqlite3 statement handle with move-only ownership, typed binding and typed column
 * reads, and finalizes the handle when the wrapper goes or is overwritten by a move. Values go in
 * through bind. A query runs by repeated step calls, with columns read between them. execute steps
 * once and resets, so the statement can be bound and run again.
 */
#include "platform/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace platform
{

SqliteStatement::~SqliteStatement()
{
    // A default-built or moved-from statement holds null, which sqlite3_finalize accepts as a
    // no-op.
    sqlite3_finalize(m_handle);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this guard a self-move would finalize the handle and then keep the dead pointer.
    if (this != &other) {
        sqlite3_finalize(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void SqliteStatement::bind(int position, const QVariant& value, AttributeType type)
{
    if (value.isNull()) {
        bindNull(position);
        return;
    }
    switch (type) {
    case AttributeType::Int32:
        sqlite3_bind_int(m_handle, position, value.toInt());
        return;
    case AttributeType::Int64:
        sqlite3_bind_int64(m_handle, position, value.toLongLong());
        return;
    case AttributeType::Float:
        // The value is narrowed through float first, so 0.1 binds as 0.100000001490116.
        sqlite3_bind_double(m_handle, position, double(value.toFloat()));
        return;
    case AttributeType::Bool:
        sqlite3_bind_int(m_handle, position, value.toBool() ? 1 : 0);
        return;
    case AttributeType::String:
        bind(position, value.toString());
        return;
    }
}

void SqliteStatement::bind(int position, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // A null QByteArray still points at "", so an empty text stays an empty text and never turns NULL.
    sqlite3_bind_text(m_handle, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindInteger(int position, qint64 value)
{
    sqlite3_bind_int64(m_handle, position, value);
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
    // The step's result is kept before the reset. Bindings survive the reset, so the next run
    // needs only the values that change.
    sqlite3_reset(m_handle);
    return result == SQLITE_DONE;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_handle);
}

QVariant SqliteStatement::column(int index, AttributeType type) const
{
    if (isNull(index))
        return {};
    switch (type) {
    case AttributeType::Int32:
        return sqlite3_column_int(m_handle, index);
    case AttributeType::Int64:
        return qint64(sqlite3_column_int64(m_handle, index));
    case AttributeType::Float:
        return float(sqlite3_column_double(m_handle, index));
    case AttributeType::Bool:
        return sqlite3_column_int(m_handle, index) != 0;
    case AttributeType::String:
        return text(index);
    }
    return {};
}

bool SqliteStatement::isNull(int index) const
{
    return sqlite3_column_type(m_handle, index) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int index) const
{
    return sqlite3_column_int64(m_handle, index);
}

QString SqliteStatement::text(int index) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, index));
    // The byte count is read after the text pointer, so it measures the UTF-8 form just produced.
    // A null pointer reads as an empty string.
    return QString::fromUtf8(data ? data : "", sqlite3_column_bytes(m_handle, index));
}

} // namespace platform
