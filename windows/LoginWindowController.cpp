#include "windows/LoginWindowController.h"

#include "ui_LoginWindow.h"

LoginWindowController::LoginWindowController()
    : platform::WindowController(new QWidget)
    , m_ui(new Ui::LoginWindow)
{
    m_ui->setupUi(window());
}

LoginWindowController::~LoginWindowController()
{
    delete m_ui;
}
