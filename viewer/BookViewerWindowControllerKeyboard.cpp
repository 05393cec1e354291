#include "viewer/BookViewerWindowController.h"

#include "app/AppDelegate.h"
#include "platform/pdf/PdfDocument.h"
#include "ui_BookViewerWindow.h"
#include "viewer/AltPDFView.h"

#include <QAction>
#include <QKeySequence>

// The toolbar's commands on the keys desktop PDF readers give them. None is a key the page view reads with
// (the arrows, Space, Page Up and Page Down, with no modifier): those stay the view's.
void BookViewerWindowController::connectShortcuts()
{
    const auto onKeys = [this](const QList<QKeySequence>& keys, std::function<void()> command) {
        auto* action = new QAction(window());
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, std::move(command));
        window()->addAction(action);
    };
    // A key does what the button does, and only while the button is there to press: not in the chooser, not
    // where the second engine's view has no such command.
    const auto pressing = [this, onKeys](QAbstractButton* button, const QList<QKeySequence>& keys) {
        onKeys(keys, [this, button] {
            if (button->isVisibleTo(window()) && button->isEnabled())
                button->click();
        });
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(button->toolTip(), keys.front().toString(QKeySequence::NativeText)));
    };
    pressing(m_ui->zoomInButton, { QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal) });
    pressing(m_ui->zoomOutButton, { QKeySequence::ZoomOut });
    pressing(m_ui->fitViewerButton, { QKeySequence(Qt::CTRL | Qt::Key_0) });
    pressing(m_ui->fitPageWidthButton, { QKeySequence(Qt::CTRL | Qt::Key_2) });
    pressing(m_ui->nextPageButton, { QKeySequence(Qt::CTRL | Qt::Key_PageDown) });
    pressing(m_ui->previousPageButton, { QKeySequence(Qt::CTRL | Qt::Key_PageUp) });
    pressing(m_ui->searchButton, { QKeySequence::Find });
    // Closing the window and quitting take the ways of the close button and of the library's Quit command, which
    // store the page shown.
    onKeys({ QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4) }, [this] { performClose(); });
    onKeys({ QKeySequence(Qt::CTRL | Qt::Key_Q) }, [] {
        if (AppDelegate* appDelegate = AppDelegate::shared())
            appDelegate->terminate();
    });
    // The first and the last page have no button: the page field's tooltip tells their keys.
    const QKeySequence firstPage(Qt::CTRL | Qt::Key_Home);
    const QKeySequence lastPage(Qt::CTRL | Qt::Key_End);
    onKeys({ firstPage }, [this] { gotoFirstPage(); });
    onKeys({ lastPage }, [this] { gotoLastPage(); });
    m_ui->pageNumberTextField->setToolTip(
        QStringLiteral("%1. Første side: %2, siste side: %3.")
            .arg(m_ui->pageNumberTextField->toolTip(), firstPage.toString(QKeySequence::NativeText),
                lastPage.toString(QKeySequence::NativeText)));
}
