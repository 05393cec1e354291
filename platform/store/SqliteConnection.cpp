#include "platform/store/SqliteConnection.h"

#include <sqlite3.h>

namespace platform
{

namespace
{

    // Another connection's write lock (a tool reading the file, a program still ending) is waited for this
    // long before a statement gives up as busy.
    constexpr int busyTimeout = 2000;

} // namespace

SqliteConnection::~SqliteConnection()
{
    close();
}

bool SqliteConnection::open(const QString& path, bool create, QString* error)
{
    close();
    // The connection stays on one thread, so SQLite need not lock around every call.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_handle, flags, nullptr) != SQLITE_OK) {
        *error = lastError();
        close();
        return false;
    }
    sqlite3_busy_timeout(m_handle, busyTimeout);
    return true;
}

void SqliteConnection::close()
{
    sqlite3_close(m_handle);
    m_handle = nullptr;
}

bool SqliteConnection::execute(const QString& sql, QString* error)
{
    if (sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = lastError();
        return false;
    }
    return true;
}

bool SqliteConnection::prepare(const QString& sql, SqliteStatement* statement, QString* error)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* handle = nullptr;
    if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &handle, nullptr) != SQLITE_OK) {
        *error = lastError();
        return false;
    }
    *statement = SqliteStatement(handle);
    return true;
}

QString SqliteConnection::lastError() const
{
    return m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QStringLiteral("out of memory");
}

} // namespace platform
