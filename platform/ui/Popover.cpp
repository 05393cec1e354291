/*
 * Builds, on first show, a framed top-level window for the content, a Qt::Popup when transient and
 * a frameless tool window otherwise. It places the window beside a spot in screen coordinates and
 * reuses it on later shows. Every hide passes through eventFilter, which tells the delegate and
 * emits didClose.
 */
#include "platform/ui/Popover.h"

#include "platform/ui/PopoverDelegate.h"

#include <QEvent>
#include <QFrame>
#include <QScreen>
#include <QVBoxLayout>

namespace platform {

namespace {

// Between the spot and the panel.
constexpr int spotGap = 4;

} // namespace

Popover::Popover() = default;

Popover::~Popover()
{
    // Cleared first, so a hide caused by destroying the window reaches no delegate.
    m_delegate = nullptr;
    delete m_window.data();
    // Content never shown has no window as parent and is deleted here; shown content died with the
    // window.
    delete m_content.data();
}

void Popover::setContentSize(QSize size)
{
    m_contentSize = size;
    if (m_content)
        m_content->setFixedSize(size);
}

void Popover::setContentViewController(QWidget* content)
{
    if (m_content != content)
        delete m_content.data();
    m_content = content;
    // The default, invalid, size leaves the widget's own size.
    if (content && m_contentSize.isValid())
        content->setFixedSize(m_contentSize);
}

bool Popover::isShown() const
{
    return m_window && m_window->isVisible();
}

void Popover::showRelativeToRect(const QRect& rect, QWidget* ofView, Edge preferredEdge)
{
    if (!m_content || !ofView || isShown())
        return;
    if (!m_window) {
        const Qt::WindowFlags flags = m_behavior == Transient ? Qt::Popup : Qt::Tool | Qt::FramelessWindowHint;
        auto* frame = new QFrame(ofView->window(), flags);
        frame->setFrameShape(QFrame::StyledPanel);
        // Closing only hides the frame, so one window serves every later show.
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(1, 1, 1, 1);
        frame->installEventFilter(this);
        m_window = frame;
    }
    m_content->setParent(m_window);
    m_window->layout()->addWidget(m_content);
    m_content->show();
    m_window->adjustSize();
    const QRect spot(ofView->mapToGlobal(rect.topLeft()), rect.size());
    const QScreen* screen = ofView->screen();
    // Without a screen the area is empty, which turns off flipping and clamping in placement.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    m_window->move(placement(spot, preferredEdge, available));
    m_window->show();
    m_window->raise();
    m_content->setFocus(Qt::PopupFocusReason);
}

QPoint Popover::placement(const QRect& spot, Edge edge, const QRect& screen) const
{
    const QSize size = m_window->size();
    const auto at = [&](Edge side) {
        switch (side) {
        case MinX:
            return QPoint(spot.left() - spotGap - size.width(), spot.center().y() - size.height() / 2);
        case MaxX:
            return QPoint(spot.right() + spotGap, spot.center().y() - size.height() / 2);
        case MinY:
            return QPoint(spot.center().x() - size.width() / 2, spot.top() - spotGap - size.height());
        case MaxY:
        default:
            return QPoint(spot.center().x() - size.width() / 2, spot.bottom() + spotGap);
        }
    };
    const Edge opposite = edge == MinX ? MaxX : edge == MaxX ? MinX : edge == MinY ? MaxY : MinY;
    // Whether the panel fits across the screen in the direction it moves away from the spot.
    const auto fits = [&](QPoint origin) {
        const QRect panel(origin, size);
        return edge == MinX || edge == MaxX ? panel.left() >= screen.left() && panel.right() <= screen.right()
                                            : panel.top() >= screen.top() && panel.bottom() <= screen.bottom();
    };
    QPoint origin = at(edge);
    // Example: edge MaxY, spot at (100, 200) sized 40 by 20, panel 200 by 100: the origin is (19,
    // 223); if the screen ends at 280 the panel reaches 322, so it flips above to (19, 96), but
    // only if that fits.
    if (!screen.isEmpty() && !fits(origin) && fits(at(opposite)))
        origin = at(opposite);
    if (!screen.isEmpty()) {
        // Both axes are then clamped onto the screen; a panel larger than the screen is pinned to
        // its left or top.
        origin.setX(std::clamp(origin.x(), screen.left(), std::max(screen.left(), screen.right() - size.width())));
        origin.setY(std::clamp(origin.y(), screen.top(), std::max(screen.top(), screen.bottom() - size.height())));
    }
    return origin;
}

void Popover::close()
{
    if (isShown())
        m_window->hide();
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    // A transient popover hides itself on a click outside; every way of closing ends here.
    if (event->type() == QEvent::Hide && watched == m_window && !m_closing) {
        // Guards against a delegate that hides the window again from its callbacks.
        m_closing = true;
        // The window that showed the popover stays the active one, as on a desktop. The offscreen platform
        // activates every window it shows, late: an activation of this one still on its way would otherwise
        // leave no window active.
        if (QWidget* owner = m_window->parentWidget(); owner && owner->isActiveWindow())
            owner->activateWindow();
        if (m_delegate)
            m_delegate->popoverWillClose(this);
        // Checked again because popoverWillClose may clear the delegate.
        if (m_delegate)
            m_delegate->popoverDidClose(this);
        m_closing = false;
        emit didClose();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
