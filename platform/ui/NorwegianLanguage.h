#pragma once

#include <QTranslator>

class QLineEdit;

namespace platform
{

// The program speaks Norwegian Bokmål. Installing the language sets Qt's locale, which the embedded
// browser takes for its own pages and form controls, and translates the few of Qt's own texts that a
// user can meet here: the context menus of text fields and scroll bars and the detail button of
// alerts. Qt ships no Bokmål translation of its texts, so these are written here, and nothing more.
// The clear button of a text field has no text of Qt's at all; it is named field by field.
class NorwegianLanguage : public QTranslator
{
    Q_OBJECT
public:
    // Once, after the application object exists and before the first web view is made: the browser
    // reads the locale when it starts.
    static void install();
    // What the browser asks pages for.
    static QString httpAcceptLanguage();
    // Gives the field's clear button (enabled before this call) a name that a screen reader can read.
    static void nameClearButton(QLineEdit* field);

    QString translate(
        const char* context, const char* sourceText, const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    using QTranslator::QTranslator;
};

} // namespace platform
