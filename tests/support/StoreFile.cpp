/*
 * Reads a store file directly with SQLite on read-only connections and renders its Annotation,
 * Bookmark and Book rows as one text line each. The same formatters render the model objects, so a
 * test can compare disk and memory line by line. It also returns SQLite's integrity check text and
 * reads the header's change counter straight from the file's bytes. A file or query that fails to
 * open or prepare yields no rows, so its lists come out empty.
 */
#include "tests/support/StoreFile.h"

#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Bookmark.h"

#include <QFile>
#include <QUrl>
#include <QtEndian>

#include <sqlite3.h>

namespace store_file
{

namespace
{

    QString number(double value)
    {
        // Nine significant digits: 12.3456789012 prints as 12.3456789, so differences beyond that
        // do not make two lines differ.
        return QString::number(value, 'g', 9);
    }

    QString line(qint64 type, qint64 color, qint64 page, qint64 book, double p1x, double p1y, double p2x, double p2y,
        bool flipX, bool flipY, const QString& text, bool textAbsent)
    {
        // flipX and flipY print side by side, as in "flip 01". The percent-encoded text is
        // substituted last, so the % signs its encoding produces (a space becomes %20) are never
        // taken as markers. Absent text prints "-".
        return QStringLiteral("type %1 colour %2 page %3 book %4 (%5 %6) (%7 %8) flip %9%10 text %11")
            .arg(type)
            .arg(color)
            .arg(page)
            .arg(book)
            .arg(number(p1x), number(p1y), number(p2x), number(p2y))
            .arg(int(flipX))
            .arg(int(flipY))
            .arg(textAbsent ? QStringLiteral("-") : QString::fromLatin1(QUrl::toPercentEncoding(text)));
    }

    QString bookmark(qint64 book, qint64 page, const QString& title)
    {
        return QStringLiteral("bookmark book %1 page %2 title %3")
            .arg(book)
            .arg(page)
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(title)));
    }

    QString book(qint64 dbid, qint64 page, bool downloaded, qint64 lastUsed)
    {
        return QStringLiteral("book %1 page %2 downloaded %3 chosen %4")
            .arg(dbid)
            .arg(page)
            .arg(int(downloaded))
            .arg(lastUsed);
    }

    QString textOf(sqlite3_stmt* row, int column)
    {
        // SQLite returns a null pointer for a NULL column.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column)));
    }

    // Runs the query on a read-only connection and hands each row over.
    template <typename Row> void query(const QString& path, const char* sql, Row row)
    {
        sqlite3* db = nullptr;
        // Opened read-only, so reading neither changes the file nor its change counter.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
                while (sqlite3_step(statement) == SQLITE_ROW)
                    row(statement);
            // Outside the inner check: finalizing a statement that was never prepared (null) does
            // nothing.
            sqlite3_finalize(statement);
        }
        // Outside the open check, because SQLite can hand back a handle that must be closed even
        // when opening fails.
        sqlite3_close(db);
    }

} // namespace

QString integrityCheck(const QString& path)
{
    QString result;
    // Each problem is one row, and a sound file gives the single row "ok". Rows are joined with
    // nothing between them.
    query(path, "PRAGMA integrity_check", [&](sqlite3_stmt* row) {
        result += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
    });
    return result;
}

quint32 changeCounter(const QString& path)
{
    QFile file(path);
    // Bytes 24 to 27 of an SQLite header hold the file change counter, big-endian. An unreadable
    // or short file gives 0.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
        return 0;
    const QByteArray bytes = file.read(4);
    return bytes.size() == 4 ? qFromBigEndian<quint32>(bytes.constData()) : 0;
}

QStringList annotationLines(const QString& path)
{
    QStringList lines;
    query(path,
        "SELECT type, color, pageNumber, parentBookID, point1x, point1y, point2x, point2y, flipX, flipY, text "
        "FROM \"Annotation\" ORDER BY _pk",
        [&](sqlite3_stmt* row) {
            // Keeps NULL apart from empty text: NULL prints "text -", while an empty string prints
            // "text " followed by nothing.
            const bool absent = sqlite3_column_type(row, 10) == SQLITE_NULL;
            lines << line(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2),
                sqlite3_column_int64(row, 3), sqlite3_column_double(row, 4), sqlite3_column_double(row, 5),
                sqlite3_column_double(row, 6), sqlite3_column_double(row, 7), sqlite3_column_int64(row, 8) != 0,
                sqlite3_column_int64(row, 9) != 0,
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 10))), absent);
        });
    return lines;
}

QString annotationLine(const Annotation& annotation)
{
    // A null QString is what marks absent text here, the same meaning as a NULL column.
    const QString text = annotation.text();
    return line(annotation.type(), annotation.color(), annotation.pageNumber(), annotation.parentBookID(),
        annotation.point1x(), annotation.point1y(), annotation.point2x(), annotation.point2y(), annotation.flipX(),
        annotation.flipY(), text, text.isNull());
}

QStringList bookmarkLines(const QString& path)
{
    QStringList lines;
    query(path, "SELECT parentBookID, pageNumber, title FROM \"Bookmark\" ORDER BY _pk", [&](sqlite3_stmt* row) {
        lines << bookmark(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), textOf(row, 2));
    });
    return lines;
}

QString bookmarkLine(const Bookmark& bookmark)
{
    // Qualified because the parameter named bookmark hides the helper of the same name.
    return store_file::bookmark(bookmark.parentBookID(), bookmark.pageNumber(), bookmark.title());
}

QStringList bookLines(const QString& path)
{
    QStringList lines;
    query(path, "SELECT dbid, currentPage, downloaded, lastUsed FROM \"Book\" ORDER BY _pk", [&](sqlite3_stmt* row) {
        // Any nonzero downloaded value counts as true and prints as 1.
        lines << book(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2) != 0,
            sqlite3_column_int64(row, 3));
    });
    return lines;
}

QString bookLine(const Book& book)
{
    // Qualified because the parameter named book hides the helper.
    return store_file::book(book.dbid(), book.currentPage(), book.downloaded(), book.lastUsed());
}

} // namespace store_file
