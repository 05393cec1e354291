/*
 * Catches each message box the application shows, records its texts and button titles, and presses
 * one of its buttons once the box's modal loop has started. The event filter on the application
 * sees the Show event and adds one entry per box to three lists kept in step. It then defers the
 * answer through a zero-delay timer, and answer runs the whileShown action before it clicks.
 */
#include "tests/support/AlertWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

AlertWatcher::AlertWatcher()
{
    // On the application object, the filter sees events sent to every object.
    qApp->installEventFilter(this);
}

AlertWatcher::~AlertWatcher()
{
    qApp->removeEventFilter(this);
}

bool AlertWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            m_texts.append(box->informativeText().isEmpty() ? box->text()
                                                             : box->text() + QLatin1Char('\n') + box->informativeText());
            m_details.append(box->detailedText());
            QStringList titles;
            for (auto* button : box->buttons())
                titles.append(button->text());
            m_buttons.append(titles);
            QPointer<QMessageBox> guard(box);
            // A zero-delay timer fires only once an event loop runs again, here the box's own
            // modal loop; the guard skips boxes already destroyed.
            QTimer::singleShot(0, this, [this, guard] {
                if (guard)
                    answer(guard);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void AlertWatcher::answer(QObject* object)
{
    auto* box = static_cast<QMessageBox*>(object);
    if (m_whileShown)
        m_whileShown();
    QAbstractButton* chosen = nullptr;
    for (auto* button : box->buttons()) {
        // Keeps the first button unless one has the chosen text: with buttons "Cancel" and "OK",
        // the answer "OK" clicks "OK" and any other answer clicks "Cancel".
        if (!chosen || button->text() == m_answer)
            chosen = button;
        if (button->text() == m_answer)
            break;
    }
    // A box without buttons is closed instead.
    if (chosen)
        chosen->click();
    else
        box->close();
}
