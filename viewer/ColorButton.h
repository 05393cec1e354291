#pragma once

#include <QColor>
#include <QPushButton>

// A button drawn as nothing but a rounded rectangle of its colour, inset from its edges: the toolbar's colour
// button and the swatches of the colour panel.
class ColorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);

    // An invalid colour draws nothing.
    const QColor& currentColor() const { return m_currentColor; }
    void setCurrentColor(const QColor& color);
    double customInset() const { return m_customInset; }
    void setCustomInset(double inset);
    double customRadius() const { return m_customRadius; }
    void setCustomRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return and Enter press it as Space does: outside a dialog a push button takes Space alone.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor m_currentColor;
    double m_customInset = 0.0;
    double m_customRadius = 5.0;
};
