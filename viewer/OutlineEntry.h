#pragma once

#include <QString>
#include <QtGlobal>

// One entry of a flat outline, as the second engine's view lists a book's table of contents.
struct OutlineEntry {
    QString text;
    // 1-based.
    qint32 pageNumber = 0;
};
