#pragma once

#include "viewer/BookViewerWindowController.h"

#include <vector>

// Stands in for the book viewer, which this build does not have yet: a window for one product that
// keeps a page only while it "shows a book", and records the order in which viewers close.
class TestBookViewer : public BookViewerWindowController {
    Q_OBJECT
public:
    TestBookViewer(Product* product, bool forceChooseLanguage, std::vector<TestBookViewer*>* closed);

    void saveLastUsedPageNumber() override;

    bool forceChooseLanguage() const { return m_forceChooseLanguage; }
    int timesShown() const { return m_timesShown; }
    void showWindow() override;
    // Set: the viewer shows the current edition at that page. 0: it still shows the language chooser.
    int shownPage = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_forceChooseLanguage;
    std::vector<TestBookViewer*>* m_closed;
    int m_timesShown = 0;
};

// Installs TestBookViewer as the viewer for the lifetime of this object.
class TestBookViewerFactory {
public:
    TestBookViewerFactory();
    ~TestBookViewerFactory();
    std::vector<TestBookViewer*> made;
    std::vector<TestBookViewer*> closed;
};
