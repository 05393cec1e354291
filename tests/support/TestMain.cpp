#include "platform/Settings.h"
#include "platform/pdf/AltPdfOutline.h"
#include "platform/ui/NorwegianLanguage.h"
#include "platform/ui/WebModule.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

// Every test runs real widgets; without a display they run offscreen.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The embedded browser's sandbox cannot run as root.
    if (getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::NorwegianLanguage::install();
    // Tests run in parallel processes against one keyring: each keeps its secrets apart.
    auto settings = platform::Settings::current();
    settings.credentialService += QStringLiteral(" (test %1)").arg(QCoreApplication::applicationPid());
    platform::Settings::replace(settings);
    // The tests run from their own folder, not beside the helper and the web module.
    platform::AltPdfOutline::setHelperPath(QStringLiteral(LESORA_BUILD_DIR "/lesora-pdf-outline"));
    platform::WebModule::setPath(QStringLiteral(LESORA_WEB_MODULE_PATH));
    return RUN_ALL_TESTS();
}
