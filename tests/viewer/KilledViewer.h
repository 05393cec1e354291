#pragma once

#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "platform/store/ObjectContext.h"
#include "tests/support/StoreFile.h"

#include <QString>
#include <QStringList>

#include <ctime>

// What the kill test and the children it kills share: how a child is told its store, its log and its seed, the
// clock of the log, and a state of the reader's work.
namespace killed_viewer
{

inline const char* const homeVariable = "LESORA_ANNOTATION_KILL_HOME";
inline const char* const logVariable = "LESORA_ANNOTATION_KILL_LOG";
inline const char* const seedVariable = "LESORA_ANNOTATION_KILL_SEED";

inline qint64 monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The reader's work in a store: its annotations, bookmarks and editions as store_file lines, in one line.
inline QString stateOf(const platform::ObjectContext& context)
{
    QStringList lines;
    for (const platform::ManagedObject* object : context.fetch(Annotation::entityName))
        lines << store_file::annotationLine(*static_cast<const Annotation*>(object));
    for (const platform::ManagedObject* object : context.fetch(Bookmark::entityName))
        lines << store_file::bookmarkLine(*static_cast<const Bookmark*>(object));
    for (const platform::ManagedObject* object : context.fetch(Book::entityName))
        lines << store_file::bookLine(*static_cast<const Book*>(object));
    lines.sort();
    return lines.join(u'\t');
}

inline QString storeFileIn(const QString& home)
{
    return home + QStringLiteral("/Documents/lomacdt");
}

} // namespace killed_viewer
