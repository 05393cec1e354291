/*
 * Stops pointer events twice over: event() accepts them before QWidget sees them, and the
 * attribute keeps unhandled mouse events from reaching the parent.
 */
#include "windows/NoClickThroughView.h"

#include <QEvent>

NoClickThroughView::NoClickThroughView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The filled background hides the views behind it.
    setAutoFillBackground(true);
}

bool NoClickThroughView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}
