/*
 * Builds and runs a warning message box with buttons given by the caller, then maps the clicked
 * button back to its position in the list. Error presentation reuses it with a single OK button.
 */
#include "platform/Alert.h"

#include "platform/RunLoopGate.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

int Alert::run(const QString& messageText, const QString& informativeText, const QStringList& buttons,
               QWidget* parent)
{
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(messageText);
    box.setInformativeText(informativeText);
    // The texts may come from outside (a service's message): never read them as markup.
    for (auto* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    std::vector<QAbstractButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // Only the first button accepts and becomes the default. Every later one rejects, and the
        // last one also answers Escape.
        auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        auto* button = box.addButton(buttons.at(i), role);
        added.push_back(button);
        if (i == 0)
            box.setDefaultButton(button);
    }
    if (!added.empty())
        box.setEscapeButton(added.back());
    RunLoopGate::instance().runModal([&box] { return box.exec(); });
    // Example: with buttons OK, Cancel and Retry, closing the box without a click gives 2, the
    // last index. With no buttons the result is 0.
    for (size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i])
            return int(i);
    return added.empty() ? 0 : int(added.size()) - 1;
}

void Alert::presentError(const Error& error, QWidget* parent)
{
    run(errorText(error), QString(), {QStringLiteral("OK")}, parent);
}

QString Alert::errorText(const Error& error)
{
    if (!error.message.isEmpty())
        return error.message;
    return QStringLiteral("Handlingen kunne ikke fullføres. (%1-feil %2.)").arg(error.domain).arg(error.code);
}

} // namespace platform
