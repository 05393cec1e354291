#pragma once

#include <QRectF>
#include <QString>

namespace platform {

// One word of a page's text: its characters and the box around it in page space.
struct PdfTextBox {
    QString text;
    QRectF bounds;
    // Whether the text runs on with a space after this word (on the same line).
    bool spaceAfter = false;
    // Whether the word ends its line.
    bool lineEnd = false;
};

} // namespace platform
