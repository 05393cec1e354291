/*
 * Draws a spinning indicator of twelve spokes while a timer moves the brightest spoke around.
 * Nothing is drawn when the indicator is stopped.
 */
#include "platform/ActivityIndicator.h"

#include <QPainter>

namespace platform
{

namespace
{
    constexpr int spokes = 12;
}

ActivityIndicator::ActivityIndicator(QWidget* parent)
    : QWidget(parent)
{
    // Each tick moves the lead by one spoke, so a full turn takes 12 × 80 = 960 ms.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void ActivityIndicator::startAnimation()
{
    if (!m_timer.isActive())
        m_timer.start();
    update();
}

void ActivityIndicator::stopAnimation()
{
    m_timer.stop();
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    if (!isAnimating())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::WindowText);
    QPen pen(colour, std::max<qreal>(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // Alpha runs from 0.15 to 1.0. With m_step 0, spoke 0 gets 0.15 and spoke 11 gets 1.0.
        // With m_step 3, spoke 3 is faintest and spoke 2 is brightest.
        colour.setAlphaF(0.15 + 0.85 * ((i + spokes - m_step) % spokes) / qreal(spokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / spokes);
    }
}

} // namespace platform
