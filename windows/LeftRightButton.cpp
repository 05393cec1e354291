/*
 * Turns mouse presses into left-click or right-click delegate calls and stops the other pointer
 * events from going further.
 */
#include "windows/LeftRightButton.h"

#include <QMouseEvent>

LeftRightButton::LeftRightButton(QWidget* parent)
    : QWidget(parent)
{
    setContextMenuPolicy(Qt::PreventContextMenu);
    setCursor(Qt::PointingHandCursor);
}

// Returning true marks the listed events as handled, so parent widgets never see them; every other
// type takes the default route.
bool LeftRightButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void LeftRightButton::mousePressEvent(QMouseEvent* event)
{
    // Accepted even with no delegate or for a middle button, so no press is ever passed on.
    event->accept();
    if (!m_delegate)
        return;
    if (event->button() == Qt::LeftButton)
        m_delegate->leftRightButtonLeftClick(this);
    else if (event->button() == Qt::RightButton)
        m_delegate->leftRightButtonRightClick(this);
}
