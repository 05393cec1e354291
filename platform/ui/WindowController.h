#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform {

// Owns one top-level window; the window lives exactly as long as its controller. In the window, Return
// presses the button that has the keyboard focus, as on the rest of the desktop. Subclasses that watch
// their window's events hand them on to eventFilter() of this class.
class WindowController : public QObject {
    Q_OBJECT
public:
    explicit WindowController(QWidget* window);
    ~WindowController() override;

    QWidget* window() const { return m_window; }
    virtual void showWindow();

    // Takes the window off the screen at once; the controller itself is destroyed only once no
    // code of it can still be running (it may be released during its own call).
    static void release(WindowController* controller);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace platform
