#pragma once

#include "platform/pdf/PdfOutlineItem.h"

#include <poppler-qt6.h>

namespace platform {

// The engine's outline entry behind a PdfOutlineItem; only the document's own units see it.
struct PdfOutlineItem::Node {
    // The entry reads from the engine's document: it keeps it, however long the entry outlives its PdfDocument.
    std::shared_ptr<Poppler::Document> document;
    Poppler::OutlineItem item;
    int pageCount = 0;
    // 1 for the top level.
    int depth = 1;
};

} // namespace platform
