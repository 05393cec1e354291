#include "viewer/BookViewerWindowController.h"

#include "viewer/BookViewerWindowControllerDelegate.h"

#include <QEvent>

namespace {
BookViewerWindowController::Factory& installedFactory()
{
    static BookViewerWindowController::Factory factory;
    return factory;
}
}

BookViewerWindowController* BookViewerWindowController::create(Product* product, bool forceChooseLanguage)
{
    const auto& factory = installedFactory();
    return factory ? factory(product, forceChooseLanguage) : nullptr;
}

void BookViewerWindowController::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

BookViewerWindowController::BookViewerWindowController(QWidget* window, Product* product)
    : platform::WindowController(window)
    , m_representedProduct(product)
{
    window->installEventFilter(this);
}

void BookViewerWindowController::close()
{
    if (this->window())
        this->window()->close();
}

bool BookViewerWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Close && m_delegate)
        m_delegate->bookViewerWindowDidClose(this);
    return platform::WindowController::eventFilter(watched, event);
}
