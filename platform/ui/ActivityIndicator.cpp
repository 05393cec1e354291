/*
 * Draws a twelve-spoke wheel whose bright spoke steps round on an 80 ms timer. Whether that timer
 * runs decides whether anything is painted, and feeds an accessible interface that reports the
 * widget as a busy progress bar. A state-change event is sent on each real start or stop.
 */
#include "platform/ui/ActivityIndicator.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace platform
{

namespace
{
    constexpr int spokes = 12;

    // For assistive technology a progress bar without a value: busy while it turns, and out of sight
    // while it is still, as it draws nothing then.
    class AccessibleActivityIndicator : public QAccessibleWidget
    {
    public:
        explicit AccessibleActivityIndicator(ActivityIndicator* indicator)
            : QAccessibleWidget(indicator, QAccessible::ProgressBar)
        {
        }

        QAccessible::State state() const override
        {
            QAccessible::State state = QAccessibleWidget::state();
            const bool animating = static_cast<ActivityIndicator*>(widget())->isAnimating();
            state.busy = animating;
            // A widget hidden anyway stays invisible, and a shown one counts as invisible while
            // still.
            state.invisible = state.invisible || !animating;
            return state;
        }
    };

    void reportBusyChange(ActivityIndicator* indicator)
    {
        // The event lists the flags that changed: busy and invisible both flip with every start
        // and stop.
        QAccessible::State changed;
        changed.busy = true;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(indicator, changed);
        QAccessible::updateAccessibility(&event);
    }
}

ActivityIndicator::ActivityIndicator(QWidget* parent)
    : QWidget(parent)
{
    QAccessible::registerAccessibleInterface(new AccessibleActivityIndicator(this));
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void ActivityIndicator::startAnimation()
{
    // Returning early keeps one update and one event per real change instead of restarting the
    // timer.
    if (m_timer.isActive())
        return;
    m_timer.start();
    update();
    reportBusyChange(this);
}

void ActivityIndicator::stopAnimation()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    update();
    reportBusyChange(this);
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
        // The alpha rises with (i - m_step) mod 12. At m_step 0, spoke 0 gets 0.15 and spoke 11
        // gets 1.0; at m_step 1, spoke 1 is faintest and spoke 0 brightest, so the bright spoke
        // advances each tick.
        colour.setAlphaF(0.15 + 0.85 * ((i + spokes - m_step) % spokes) / qreal(spokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        // Spokes run from 22% to 45% of the shorter side out from the centre, so the wheel fits a
        // widget that is not square.
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / spokes);
    }
}

} // namespace platform
