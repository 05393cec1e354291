#pragma once

#include <QtGlobal>

class Bookmark;
class BookmarksViewController;

// Hears which bookmark the reader chose, and tells where a new bookmark goes.
class BookmarksViewControllerDelegate {
public:
    virtual void bookmarksViewControllerDidSelectBookmark(BookmarksViewController* controller, Bookmark* bookmark) = 0;
    // The 1-based page shown.
    virtual qint32 bookmarksViewControllerGetCurrentPageNumber(BookmarksViewController* controller) = 0;

protected:
    virtual ~BookmarksViewControllerDelegate() = default;
};
