#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform {

// Owns one top-level window; the window lives exactly as long as its controller.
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

private:
    QPointer<QWidget> m_window;
};

} // namespace platform
