#pragma once

#include <QWidget>

// A view that keeps every mouse and scroll event that reaches it from the views behind it.
class NoClickThroughView : public QWidget {
    Q_OBJECT
public:
    explicit NoClickThroughView(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
