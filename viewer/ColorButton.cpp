/*
 * Draws a push button as a filled rounded rectangle of its current colour, inset by a set amount.
 * Each setter repaints. Return and Enter click the button.
 */
#include "viewer/ColorButton.h"

#include <QKeyEvent>
#include <QPainter>

ColorButton::ColorButton(QWidget* parent)
    : QPushButton(parent)
{
}

void ColorButton::setCurrentColor(const QColor& color)
{
    m_currentColor = color;
    update();
}

void ColorButton::setCustomInset(double inset)
{
    m_customInset = inset;
    update();
}

void ColorButton::setCustomRadius(double radius)
{
    m_customRadius = radius;
    update();
}

void ColorButton::paintEvent(QPaintEvent*)
{
    // The push button's own painting is never called, so an invalid colour leaves the button
    // blank.
    if (!m_currentColor.isValid())
        return;
    // Always the whole button: a partial repaint must not draw a smaller swatch.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_currentColor);
    // An inset of 2 on a 30×30 button gives a 26×26 shape at (2, 2).
    painter.drawRoundedRect(QRectF(rect()).adjusted(m_customInset, m_customInset, -m_customInset, -m_customInset),
        m_customRadius, m_customRadius);
}

void ColorButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag is masked out, so the keypad's Enter counts as a plain Enter.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
