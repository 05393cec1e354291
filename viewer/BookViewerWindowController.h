#pragma once

#include "platform/WindowController.h"

#include <functional>

class BookViewerWindowControllerDelegate;
class Product;

// The viewer window of one product, as its owner (the library window) deals with it: made for a
// product, shown or brought to the front, closed, and asked to keep its last-read page. Its
// delegate hears of the closing from within the close.
class BookViewerWindowController : public platform::WindowController {
    Q_OBJECT
public:
    using Factory = std::function<BookViewerWindowController*(Product* product, bool forceChooseLanguage)>;

    // The viewer for the product, showing the language chooser first when forceChooseLanguage is
    // set; none while no viewer implementation is installed.
    static BookViewerWindowController* create(Product* product, bool forceChooseLanguage);
    static void setFactory(Factory factory);

    Product* representedProduct() const { return m_representedProduct; }
    BookViewerWindowControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(BookViewerWindowControllerDelegate* delegate) { m_delegate = delegate; }

    // Stores the page shown in the product's current edition; stores nothing while no book is shown.
    virtual void saveLastUsedPageNumber() = 0;
    void close();

protected:
    BookViewerWindowController(QWidget* window, Product* product);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Product* m_representedProduct;
    BookViewerWindowControllerDelegate* m_delegate = nullptr;
};
