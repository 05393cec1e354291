#pragma once

#include "viewer/PdfContentBoxes.h"

#include <QLatin1StringView>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>

// One read-aloud element of a soundtrack package's index: a region of a page (its boxes) and the slice of
// a sound file that reads it. A member the index gives in another form than its own counts as absent.
struct PdfContentElement {
    // Where the element stands among the index's elements: the chain goes on with the one after it, also
    // when the index holds equal elements elsewhere.
    int position = 0;
    // The next element follows without a pause.
    bool gaplessToFollow = false;
    // Compared as text; an element without one is never drawn as the active one.
    std::optional<QString> id;
    // The 1-based page as the index writes it; the element belongs to a page only when it is the plain
    // decimal form of that page's number.
    std::optional<QString> pageNumber;
    // The rectangles of its box strings, page space; a box string that is not four numbers gives a null
    // rectangle.
    PdfContentBoxes boxes;
    std::optional<QString> soundFileId;
    // Seconds into the sound file.
    double soundFileBegin = 0;
    double soundFileEnd = 0;

    // The rectangle of a box string "x1 y1 x2 y2" (two opposite corners, page space, single spaces): its
    // origin the smaller and its size the difference of the coordinates, in single precision. A null
    // rectangle, never drawn or pressed, unless it is exactly four parts of numbers within that precision.
    static QRectF boxStringToCGRect(QStringView boxString);
    // The same for a box string of Latin-1 characters, read as they are.
    static QRectF boxStringToCGRect(QLatin1StringView boxString);

    // The page number read as an integer, as far as it begins with one: 0 when there is none.
    qint32 pageNumberValue() const;

    // The decimal number a text begins with, after any white space (sign, digits, a point, an exponent);
    // 0 when it begins with none. Too large a number gives an infinity.
    static double leadingNumber(QStringView text);
    // The same for an integer, held to the 32-bit range.
    static qint32 leadingInteger(QStringView text);
};
