#include "viewer/ModPDFView.h"

#include "viewer/BookViewerWindowController.h"

#include <QKeyEvent>

ModPDFView::ModPDFView(QWidget* parent)
    : platform::PageView(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ModPDFView::setBookViewerWindowController(BookViewerWindowController* controller)
{
    m_bookViewerWindowController = controller;
}

void ModPDFView::keyPressEvent(QKeyEvent* event)
{
    BookViewerWindowController* controller = m_bookViewerWindowController;
    // With Shift, Control, Alt or the Meta key held, a key is no command of this view.
    constexpr Qt::KeyboardModifiers commandModifiers
        = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (!controller || (event->modifiers() & commandModifiers)) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        controller->scrollUp();
        break;
    case Qt::Key_Down:
        controller->scrollDown();
        break;
    case Qt::Key_Left:
        controller->gotoPreviousPage();
        break;
    case Qt::Key_Right:
        controller->gotoNextPage();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void ModPDFView::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}
