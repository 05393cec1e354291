#pragma once

#include <QWidget>

class LeftRightButton;

class LeftRightButtonDelegate {
public:
    virtual ~LeftRightButtonDelegate() = default;
    virtual void leftRightButtonLeftClick(LeftRightButton* button) = 0;
    virtual void leftRightButtonRightClick(LeftRightButton* button) = 0;
};

// An invisible button that acts on the press of the left or the right mouse button. The second press of
// a double click does nothing: the list has moved the opened product to the top by then, and another
// product lies under the pointer. Every other mouse event ends here; the scroll wheel goes on to the
// list underneath.
class LeftRightButton : public QWidget {
    Q_OBJECT
public:
    explicit LeftRightButton(QWidget* parent = nullptr);

    LeftRightButtonDelegate* delegate() const { return m_delegate; }
    void setDelegate(LeftRightButtonDelegate* delegate) { m_delegate = delegate; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    LeftRightButtonDelegate* m_delegate = nullptr;
};
