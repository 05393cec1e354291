#pragma once

#include <QString>

// The user's products, books, annotations and bookmarks and the time of the last synchronisation, as
// the store file holds them: one line per row in a fixed order. Times within [nowFrom, nowTo] print as
// "now". The reason when the file cannot be opened.
QString storedLibrary(const QString& storeFile, qint32 userID, qint32 nowFrom, qint32 nowTo);
