/*
 * Builds the outline, bookmarks and search popovers, each a QObject child of the controller, and
 * opens them below their toolbar buttons. When a popover closes, the keyboard goes back to the
 * book view. The content controllers call back with a chosen outline entry, bookmark or search
 * result, and the controller turns to that page through gotoPageNumber. A search popover is made
 * only when the main engine holds the document. The accessors read each controller back out of its
 * popover by cast and return null when the popover, or the UI, is absent.
 */
#include "viewer/BookViewerWindowController.h"

#include "app/AppDelegate.h"
#include "app/StateManager.h"
#include "model/Bookmark.h"
#include "platform/pdf/PdfDocument.h"
#include "ui_BookViewerWindow.h"
#include "viewer/BookmarksViewController.h"
#include "viewer/ModPDFView.h"
#include "viewer/OutlineViewController.h"
#include "viewer/SearchViewController.h"

namespace {

// Lives with the window controller, as its child.
platform::Popover* makePopover(QObject* owner, QSize contentSize, QWidget* content)
{
    auto* popover = new platform::Popover;
    popover->setParent(owner);
    popover->setContentSize(contentSize);
    popover->setContentViewController(content);
    popover->setBehavior(platform::Popover::Transient);
    return popover;
}

} // namespace

void BookViewerWindowController::connectPopoverActions()
{
    connect(m_ui->outlineButton, &QToolButton::clicked, this, [this] { actionOutlineButton(); });
    connect(m_ui->bookmarksButton, &QToolButton::clicked, this, [this] { actionBookmarksButton(); });
    connect(m_ui->searchButton, &QToolButton::clicked, this, [this] { actionSearchButton(); });
}

void BookViewerWindowController::createPopovers(OutlineViewController* outline)
{
    // The outline controller comes from the caller, already built, and is shown at 330 by 430.
    m_outlinePopover = makePopover(this, QSize(330, 430), outline);
    User* user = AppDelegate::shared()->stateManager()->loggedInUser();
    // Bookmarks are tied to the logged-in user and to the current book.
    m_bookmarksPopover = makePopover(this, QSize(300, 300), new BookmarksViewController(user, book(), this));
    // The second engine's view has no search.
    if (m_pdfDocument)
        m_searchPopover = makePopover(this, QSize(300, 300), new SearchViewController(m_pdfDocument, this));
    // With no search popover the list holds a null entry, which returnFocusOnClose skips.
    for (platform::Popover* popover : { m_outlinePopover.data(), m_bookmarksPopover.data(), m_searchPopover.data() })
        returnFocusOnClose(popover);
}

void BookViewerWindowController::returnFocusOnClose(platform::Popover* popover)
{
    if (!popover)
        return;
    // Otherwise the keyboard would stay on the toolbar button that opened the popover.
    connect(popover, &platform::Popover::didClose, this, [this] {
        // m_closed keeps a popover that closes while the window goes away from moving focus.
        if (!m_closed)
            focusOnPDFView();
    });
}

void BookViewerWindowController::closePopovers()
{
    // Each popover that exists is closed. Any running search is cancelled separately, since
    // closing its popover is a different step.
    for (platform::Popover* popover : {m_outlinePopover.data(), m_bookmarksPopover.data(), m_searchPopover.data()})
        if (popover)
            popover->close();
    if (SearchViewController* search = searchViewController())
        search->cancelSearch();
}

void BookViewerWindowController::showPopover(platform::Popover* popover, QToolButton* button)
{
    // Anchored to the button's rectangle in its parent's coordinates, on the MaxY edge. A null
    // popover, such as search under the second engine, shows nothing.
    if (popover)
        popover->showRelativeToRect(button->geometry(), button->parentWidget(), platform::Popover::MaxY);
}

void BookViewerWindowController::actionOutlineButton()
{
    // Each popover button sets the tool mode to 0 first, as a page change does.
    setCurrentToolMode(0);
    showPopover(m_outlinePopover, m_ui->outlineButton);
}

void BookViewerWindowController::actionBookmarksButton()
{
    setCurrentToolMode(0);
    showPopover(m_bookmarksPopover, m_ui->bookmarksButton);
}

void BookViewerWindowController::actionSearchButton()
{
    setCurrentToolMode(0);
    showPopover(m_searchPopover, m_ui->searchButton);
}

void BookViewerWindowController::outlineViewControllerDidSelectPageNumber(OutlineViewController*, qint32 pageNumber)
{
    // Any exception thrown while turning the page is caught and dropped, so none leaves this
    // callback.
    try {
        gotoPageNumber(pageNumber);
    } catch (...) {
    }
}

qint32 BookViewerWindowController::outlineViewControllerIndexForPage(OutlineViewController*, int pageIndex)
{
    // With the main engine the page index passes through unchanged; without it, every page maps to
    // 0.
    return m_pdfDocument ? pageIndex : 0;
}

void BookViewerWindowController::bookmarksViewControllerDidSelectBookmark(BookmarksViewController*, Bookmark* bookmark)
{
    try {
        gotoPageNumber(bookmark->pageNumber());
    } catch (...) {
    }
}

qint32 BookViewerWindowController::bookmarksViewControllerGetCurrentPageNumber(BookmarksViewController*)
{
    // The 1-based page that either engine currently shows.
    return currentPageNumber();
}

void BookViewerWindowController::searchViewControllerDidSelectSearchResult(SearchViewController*,
                                                                           const SearchResultItem& item)
{
    try {
        gotoPageNumber(item.pageNumber());
        // Hits are highlighted only in the main view; under the second engine, turning the page is
        // all that happens.
        const std::vector<platform::PdfSelection>& hits = item.selections();
        if (hits.empty() || !m_pdfDocument)
            return;
        // Joined into a new selection each time: the result keeps its hits as found, however often it is chosen.
        platform::PdfSelection all = hits.front();
        // With three hits, the first is copied and the second and third are added to that copy.
        for (size_t i = 1; i < hits.size(); ++i)
            all.addSelection(hits[i]);
        m_ui->pdfView->setCurrentSelection(all);
    } catch (...) {
    }
}

OutlineViewController* BookViewerWindowController::outlineViewController() const
{
    // qobject_cast gives null if the content is of another type.
    return m_outlinePopover ? qobject_cast<OutlineViewController*>(m_outlinePopover->contentViewController()) : nullptr;
}

BookmarksViewController* BookViewerWindowController::bookmarksViewController() const
{
    return m_bookmarksPopover ? qobject_cast<BookmarksViewController*>(m_bookmarksPopover->contentViewController())
                              : nullptr;
}

SearchViewController* BookViewerWindowController::searchViewController() const
{
    return m_searchPopover ? qobject_cast<SearchViewController*>(m_searchPopover->contentViewController()) : nullptr;
}

QToolButton* BookViewerWindowController::outlineButton() const
{
    // Each button accessor returns null once the UI is gone.
    return m_ui ? m_ui->outlineButton : nullptr;
}

QToolButton* BookViewerWindowController::bookmarksButton() const
{
    return m_ui ? m_ui->bookmarksButton : nullptr;
}

QToolButton* BookViewerWindowController::searchButton() const
{
    return m_ui ? m_ui->searchButton : nullptr;
}
