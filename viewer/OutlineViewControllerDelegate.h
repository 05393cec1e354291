#pragma once

#include <QtGlobal>

class OutlineViewController;

// Hears which page the reader chose in the outline.
class OutlineViewControllerDelegate {
public:
    // 1-based.
    virtual void outlineViewControllerDidSelectPageNumber(OutlineViewController* controller, qint32 pageNumber) = 0;
    // The 0-based index in the shown document of the page an outline entry leads to (its index in the
    // document the outline was read from).
    virtual qint32 outlineViewControllerIndexForPage(OutlineViewController* controller, int pageIndex) = 0;

protected:
    virtual ~OutlineViewControllerDelegate() = default;
};
