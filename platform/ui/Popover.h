#pragma once

#include <QObject>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

class PopoverDelegate;

// A small window of content shown beside a spot of another window (a toolbar button, a point on a
// page), drawn as a framed panel. A transient popover closes when the user clicks anywhere outside it;
// an application-defined one stays until closed. The popover owns its content widget.
class Popover : public QObject {
    Q_OBJECT
public:
    enum Behavior { ApplicationDefined = 0, Transient = 1 };
    // The edge of the spot's rectangle the popover appears at, in the view's own coordinates (y down):
    // MaxY puts it below the spot. It moves to the opposite edge when it would leave the screen.
    enum Edge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

    Popover();
    ~Popover() override;

    QSize contentSize() const { return m_contentSize; }
    void setContentSize(QSize size);
    QWidget* contentViewController() const { return m_content; }
    // Takes the widget over; a previous content is destroyed.
    void setContentViewController(QWidget* content);
    Behavior behavior() const { return m_behavior; }
    void setBehavior(Behavior behavior) { m_behavior = behavior; }
    PopoverDelegate* delegate() const { return m_delegate; }
    void setDelegate(PopoverDelegate* delegate) { m_delegate = delegate; }

    void showRelativeToRect(const QRect& rect, QWidget* ofView, Edge preferredEdge);
    void close();
    bool isShown() const;
    // The window the content is shown in, while it exists.
    QWidget* window() const { return m_window; }

signals:
    // Sent once the popover has closed, however it closed, after its delegate has heard of it.
    void didClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint placement(const QRect& spot, Edge edge, const QRect& screen) const;

    QSize m_contentSize;
    QPointer<QWidget> m_content;
    // A plain widget pointer: it is also compared while the frame is being destroyed.
    QPointer<QWidget> m_window;
    Behavior m_behavior = ApplicationDefined;
    PopoverDelegate* m_delegate = nullptr;
    bool m_closing = false;
};

} // namespace platform
