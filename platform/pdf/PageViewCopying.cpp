#include "platform/pdf/PageView.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>

namespace platform
{

void PageView::setUpCopying()
{
    m_copyAction = new QAction(QStringLiteral("Kopier"), this);
    m_copyAction->setShortcut(QKeySequence::Copy);
    // Only while the view, not the page field or a popover's search field, has the keyboard.
    m_copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_copyAction, &QAction::triggered, this, &PageView::copySelection);
    addAction(m_copyAction);
}

void PageView::copySelection()
{
    if (!m_selection.isEmpty() && !m_selection.string().isEmpty())
        QGuiApplication::clipboard()->setText(m_selection.string());
}

void PageView::contextMenuEvent(QContextMenuEvent* event)
{
    // Taken here in every case: the window around the view has no menu of its own to show.
    event->accept();
    if (m_selection.isEmpty())
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(m_copyAction);
    menu->popup(event->globalPos());
}

} // namespace platform
