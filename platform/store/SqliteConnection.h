#pragma once

#include "platform/store/SqliteStatement.h"

#include <QString>

struct sqlite3;

namespace platform
{

// One connection to an SQLite file; closed when it goes.
class SqliteConnection
{
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens an existing file for reading and writing, or creates it when create is set. Nothing is read
    // or written yet.
    bool open(const QString& path, bool create, QString* error);
    void close();

    // Runs SQL that the program itself wrote, without parameters; values go through prepare().
    bool execute(const QString& sql, QString* error);
    bool prepare(const QString& sql, SqliteStatement* statement, QString* error);
    // The message of the last failure on this connection.
    QString lastError() const;

private:
    sqlite3* m_handle = nullptr;
};

} // namespace platform
