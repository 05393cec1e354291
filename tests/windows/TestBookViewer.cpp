/*
 * Builds each viewer with its own new top-level QWidget, counts how often it is shown, and writes
 * shownPage to the product's most recent book only when shownPage is positive. When a Close event
 * for its window passes its filter, it appends itself to the shared closed list. The factory
 * installs the hook on construction, clears it on destruction, and keeps every viewer it makes in
 * made.
 */
#include "tests/windows/TestBookViewer.h"

#include "model/Book.h"
#include "model/Product.h"

#include <QEvent>
#include <QWidget>

TestBookViewer::TestBookViewer(Product* product, bool forceChooseLanguage, std::vector<TestBookViewer*>* closed)
    : BookViewerWindowController(new QWidget, product)
    , m_forceChooseLanguage(forceChooseLanguage)
    , m_closed(closed)
{
}

void TestBookViewer::saveLastUsedPageNumber()
{
    if (shownPage > 0)
        if (Book* book = representedProduct()->mostRecentlyUsedBook())
            book->setCurrentPage(shownPage);
}

void TestBookViewer::showWindow()
{
    ++m_timesShown;
    BookViewerWindowController::showWindow();
}

bool TestBookViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Close)
        m_closed->push_back(this);
    return BookViewerWindowController::eventFilter(watched, event);
}

TestBookViewerFactory::TestBookViewerFactory()
{
    BookViewerWindowController::setFactory([this](Product* product, bool force) {
        auto* viewer = new TestBookViewer(product, force, &closed);
        made.push_back(viewer);
        return viewer;
    });
}

TestBookViewerFactory::~TestBookViewerFactory()
{
    BookViewerWindowController::setFactory({});
}
