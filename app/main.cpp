/*
 * Starts the reader: names the application and its desktop entry, installs the Norwegian language,
 * builds a window icon in several sizes, then runs the application delegate, whose result becomes
 * the exit code.
 */
#include "app/AppDelegate.h"
#include "platform/ui/NorwegianLanguage.h"

#include <QApplication>
#include <QIcon>

#include <unistd.h>

int main(int argc, char** argv)
{
    // The embedded browser's sandbox cannot run as root.
    if (getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lesora"));
    QApplication::setDesktopFileName(QStringLiteral("lesora-reader"));
    platform::NorwegianLanguage::install();
    Q_INIT_RESOURCE(resources);
    QIcon icon;
    for (int size : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/lesora-reader-%1").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // With no window left, the process keeps running until the delegate's run returns.
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate delegate;
    delegate.listenForTermination();
    return delegate.run();
}
