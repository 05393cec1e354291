/*
 * Keeps user edits to the digits 0 to 9, with the cursor staying among the remaining characters,
 * and turns a bare Escape into editingCancelled instead of passing it on.
 */
#include "viewer/NumericTextField.h"

#include <QKeyEvent>

NumericTextField::NumericTextField(QWidget* parent)
    : QLineEdit(parent)
{
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    setPalette(white);
    connect(this, &QLineEdit::textEdited, this, &NumericTextField::textDidChange);
}

void NumericTextField::textDidChange(const QString& text)
{
    QString digits;
    int cursor = cursorPosition();
    // Each non-digit before the cursor moves it back one. Example: "a1b2" with the cursor at 3
    // loses "a" and "b", giving "12" with the cursor at 1, between the digits.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (i < cursorPosition())
            --cursor;
    }
    if (digits == text)
        return;
    setText(digits);
    setCursorPosition(std::max(0, cursor));
}

void NumericTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit editingCancelled();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
