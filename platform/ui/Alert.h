#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace platform
{

// Application-modal alerts. Each runs its modal loop through the run-loop gate, so work of the
// default mode waits until the alert is closed.
class Alert
{
public:
    // Shows the alert and returns the index of the pressed button in `buttons` (the first is the
    // default button); closing the alert otherwise counts as the last button.
    static int run(const QString& messageText, const QString& informativeText, const QStringList& buttons,
        QWidget* parent = nullptr);

    // The standard error presentation: a sentence in the user's language, with what the platform said
    // of the error (its domain, code and own text) behind the alert's detail button.
    static void presentError(const Error& error, QWidget* parent = nullptr);
    // A failure told in the caller's own words, what happened and what the user can do, with what lies
    // behind it (see errorDescription) behind the detail button.
    static void presentFailure(
        const QString& text, const QString& recoverySuggestion, const QString& detail, QWidget* parent = nullptr);

    // The sentence shown for an error: for the platform's own errors (connections, the object store) one
    // of ours, as their texts are Qt's or SQLite's; for others their message. Errors with no message
    // of their own get the generic wording with their domain and code.
    static QString errorText(const Error& error);
    // What the user can do about the error; empty when there is no advice.
    static QString errorRecoverySuggestion(const Error& error);
    // The domain, the code and the platform's own text; empty for errors that carry nothing more
    // than the sentence shows.
    static QString errorDetail(const Error& error);
    // The error's domain, code and own text; the domain and code alone for an error without a text.
    static QString errorDescription(const Error& error);

private:
    static int exec(QMessageBox& box, const QStringList& buttons);
};

} // namespace platform
