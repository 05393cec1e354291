/*
 * Ties one top-level window's life to its controller. The destructor deletes the window if it is
 * still there; release hides it at once and leaves deleting the controller to RunLoopGate.
 */
#include "platform/WindowController.h"

#include "platform/RunLoopGate.h"

namespace platform {

WindowController::WindowController(QWidget* window)
    : m_window(window)
{
}

WindowController::~WindowController()
{
    delete m_window.data();
}

void WindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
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
