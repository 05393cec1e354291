#pragma once

#include "platform/WindowController.h"

namespace Ui {
class LoginWindow;
}

// The sign-in window.
class LoginWindowController : public platform::WindowController {
    Q_OBJECT
public:
    LoginWindowController();
    ~LoginWindowController() override;

private:
    Ui::LoginWindow* m_ui;
};
