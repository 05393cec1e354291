#pragma once

#include "platform/WindowController.h"

namespace Ui {
class MainWindow;
}

// The library window of the signed-in user.
class MainWindowWindowController : public platform::WindowController {
    Q_OBJECT
public:
    MainWindowWindowController();
    ~MainWindowWindowController() override;

    void saveLastUsedPageNumberForAllOpenBookViewers();

private:
    Ui::MainWindow* m_ui;
};
