#pragma once

#include <QLineEdit>

// A text field that keeps only the digits 0 to 9 of whatever is typed or pasted into it, drawn on white.
class NumericTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NumericTextField(QWidget* parent = nullptr);

    // Every edit by the user: the text without the characters that are not digits.
    void textDidChange(const QString& text);

signals:
    // Escape: the reader gives the edit up.
    void editingCancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
