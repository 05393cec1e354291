#include "windows/MainWindowWindowController.h"

#include "ui_MainWindow.h"

#include <QMainWindow>

MainWindowWindowController::MainWindowWindowController()
    : platform::WindowController(new QMainWindow)
    , m_ui(new Ui::MainWindow)
{
    m_ui->setupUi(static_cast<QMainWindow*>(window()));
}

MainWindowWindowController::~MainWindowWindowController()
{
    delete m_ui;
}

void MainWindowWindowController::saveLastUsedPageNumberForAllOpenBookViewers()
{
}
