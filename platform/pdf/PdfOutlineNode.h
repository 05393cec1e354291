#pragma once

#include "platform/pdf/PdfOutlineItem.h"

#include <poppler-qt6.h>

namespace platform {

// The engine's outline entry behind a PdfOutlineItem; only the document's own units see it.
struct PdfOutlineItem::Node {
    Poppler::OutlineItem item;
    int pageCount = 0;
};

} // namespace platform
