#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// Application-modal alerts. Each runs its modal loop through the run-loop gate, so work of the
// default mode waits until the alert is closed.
class Alert {
public:
    // Shows the alert and returns the index of the pressed button in `buttons` (the first is the
    // default button); closing the alert otherwise counts as the last button.
    static int run(const QString& messageText, const QString& informativeText, const QStringList& buttons,
                   QWidget* parent = nullptr);

    // The standard error presentation.
    static void presentError(const Error& error, QWidget* parent = nullptr);

    // Errors with no message of their own get the generic wording with their domain and code.
    static QString errorText(const Error& error);
};

} // namespace platform
