#pragma once

#include <QString>
#include <QStringList>

class Annotation;
class Book;
class Bookmark;

// What a store file holds on disk, read with SQLite itself rather than through the program's store.
namespace store_file
{

// "ok" for a file that SQLite finds sound, else what it found.
QString integrityCheck(const QString& path);
// How many saves have been written into the file: its header counts every committed write.
quint32 changeCounter(const QString& path);
// Every annotation row of the file, one line each in the form of annotationLine, in row order.
QStringList annotationLines(const QString& path);
// An annotation as one line of text: every stored value, the text percent-encoded.
QString annotationLine(const Annotation& annotation);
// Every bookmark row of the file, one line each in the form of bookmarkLine, in row order.
QStringList bookmarkLines(const QString& path);
// A bookmark as one line of text: its edition, page and title (percent-encoded).
QString bookmarkLine(const Bookmark& bookmark);
// Every edition row of the file, one line each in the form of bookLine, in row order.
QStringList bookLines(const QString& path);
// What the reader's use changes in an edition, as one line of text: its last-read page, its downloaded mark
// and when it was last chosen.
QString bookLine(const Book& book);

} // namespace store_file
