/*
 * Keeps, for each compacting button, the width it saves with its icon alone, and turns labels off
 * in the given order until the laid-out minimum fits the row. This runs on every resize and layout
 * request. The size hints add back the savings of hidden labels, so the preferred width is that of
 * every label shown and the minimum that of every label hidden.
 */
#include "platform/ui/ToolBar.h"

#include <QEvent>
#include <QToolButton>

#include <algorithm>

namespace
{

bool takesPart(const QToolButton* button)
{
    return button && !button->isHidden();
}

} // namespace

namespace platform
{

ToolBar::ToolBar(QWidget* parent)
    : QFrame(parent)
{
}

void ToolBar::setCompactingButtons(const std::vector<QToolButton*>& buttons)
{
    m_compacting.clear();
    for (QToolButton* button : buttons) {
        // Measured as the style sheets of the row draw it.
        button->ensurePolished();
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        const int iconWidth = button->minimumSizeHint().width();
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        const int labelWidth = button->minimumSizeHint().width();
        // Clamped at zero, so a label narrower than the icon never counts as a negative saving.
        m_compacting.push_back({ button, std::max(0, labelWidth - iconWidth) });
    }
    fitLabels();
    updateGeometry();
}

bool ToolBar::showsLabel(const QToolButton* button) const
{
    return button->toolButtonStyle() != Qt::ToolButtonIconOnly;
}

int ToolBar::hiddenLabelsWidth() const
{
    int width = 0;
    for (const Compacting& c : m_compacting)
        if (takesPart(c.button) && !showsLabel(c.button))
            width += c.saving;
    return width;
}

QSize ToolBar::sizeHint() const
{
    const QSize hint = QFrame::sizeHint();
    return { hint.width() + hiddenLabelsWidth(), hint.height() };
}

QSize ToolBar::minimumSizeHint() const
{
    // Adding the hidden savings gives the all-labels width; subtracting the saving of every
    // visible button then gives the all-icons width.
    int width = QFrame::minimumSizeHint().width() + hiddenLabelsWidth();
    for (const Compacting& c : m_compacting)
        if (takesPart(c.button))
            width -= c.saving;
    return { width, QFrame::minimumSizeHint().height() };
}

void ToolBar::fitLabels()
{
    int needed = QFrame::minimumSizeHint().width() + hiddenLabelsWidth();
    for (const Compacting& c : m_compacting) {
        if (!c.button)
            continue;
        // Example: the row is 300 wide and needs 380 with all labels. A first button saving 50
        // shows only its icon (needed becomes 330), a second saving 40 does too (290), and later
        // buttons keep their labels. Hidden buttons keep theirs because they take no room.
        const bool label = needed <= width() || !takesPart(c.button);
        if (!label)
            needed -= c.saving;
        c.button->setToolButtonStyle(label ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    }
}

bool ToolBar::event(QEvent* event)
{
    const bool handled = QFrame::event(event);
    // A control shown, hidden or grown changes what fits.
    if (event->type() == QEvent::LayoutRequest)
        fitLabels();
    return handled;
}

void ToolBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitLabels();
}

} // namespace platform
