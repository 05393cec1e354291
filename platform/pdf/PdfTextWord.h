#pragma once

#include <QRectF>
#include <QString>

#include <vector>

namespace platform
{

// One word of a page's text as the engine reads it, with the box of each of its characters in page space.
struct PdfTextWord {
    QString text;
    QRectF bounds;
    // One per character (code point) of the text, in reading order, when the engine gives them.
    std::vector<QRectF> charBoxes;
    // Whether a space follows on the same line.
    bool spaceAfter = false;
    // Whether the word ends its line.
    bool lineEnd = false;
};

} // namespace platform
