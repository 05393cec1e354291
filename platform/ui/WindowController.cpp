/*
 * Ties one top-level window to its controller. The controller turns an unmodified Return or Enter
 * on the window into a click of the focused button, if that button is enabled and visible. It
 * deletes the window when it is itself destroyed. On release it hides the window at once and
 * leaves its own deletion to the run-loop gate.
 */
#include "platform/ui/WindowController.h"

#include "platform/ui/RunLoopGate.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace platform {

WindowController::WindowController(QWidget* window)
    : m_window(window)
{
    m_window->installEventFilter(this);
}

WindowController::~WindowController()
{
    // Because the window is held through QPointer, data() is null once the window is already gone,
    // and the delete then does nothing.
    delete m_window.data();
}

void WindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// A key that no widget took comes to the window. Push buttons outside dialogs leave Return alone.
bool WindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    auto* button = qobject_cast<QAbstractButton*>(m_window->focusWidget());
    if (!returnKey || modifiers != Qt::NoModifier || !button || !button->isEnabled() || !button->isVisible())
        return QObject::eventFilter(watched, event);
    button->click();
    return true;
}

void WindowController::release(WindowController* controller)
{
    if (!controller)
        return;
    if (controller->m_window)
        controller->m_window->hide();
    RunLoopGate::instance().releaseLater(controller);
}

} // namespace platform
