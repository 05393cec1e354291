/*
 * Makes an SQLite store file reject updates by adding a BEFORE UPDATE trigger named refuse on the
 * entity's table, which aborts every UPDATE with "refused"; dropping the trigger lifts this. Each
 * call opens its own connection, as a separate writer would. Only updates are refused, so inserts
 * and deletes still go through.
 */
#include "tests/support/RefusingStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

void refuseChangesTo(const QString& storeFile, const QString& entity)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile.toUtf8().constData(), &db), SQLITE_OK);
    // The entity name is double-quoted as an SQL identifier.
    const QByteArray trigger = "CREATE TRIGGER refuse BEFORE UPDATE ON \"" + entity.toUtf8()
        + "\" BEGIN SELECT RAISE(ABORT, 'refused'); END";
    ASSERT_EQ(sqlite3_exec(db, trigger.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

void stopRefusingChanges(const QString& storeFile)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile.toUtf8().constData(), &db), SQLITE_OK);
    // The program under test may hold the file locked, so this waits up to two seconds instead of
    // failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}
