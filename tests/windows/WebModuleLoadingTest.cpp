// The web engine comes with the first web page of a run, through the web module, and a module that cannot be
// loaded costs the user the page only.
#include "platform/ui/WebModule.h"
#include "tests/windows/SignInFixture.h"
#include "windows/LoginWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Adds a reset of the module path, a click on the register button, and a check of the process's
// memory map.
class WebModuleLoading : public SignInFixture
{
protected:
    void TearDown() override
    {
        // Restores the real module path before the base teardown, so a broken path set by a case
        // cannot carry over into later tests in this process.
        platform::WebModule::setPath(QStringLiteral(LESORA_WEB_MODULE_PATH));
        SignInFixture::TearDown();
    }

    void clickRegister()
    {
        // The click opens the page window, and a script queued with whilePageWindowShown runs
        // inside that window's loop.
        QTest::mouseClick(loginWindow()->window()->findChild<QPushButton*>("registerButton"), Qt::LeftButton);
    }

    // /proc/self/maps lists the files mapped into the process; the check is false when the map
    // cannot be read.
    static bool webEngineMapped()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
    }
};

TEST_F(WebModuleLoading, TheWebEngineLoadsWithTheFirstPageAndThePageWorks)
{
    ASSERT_TRUE(loginWindow()->window()->isVisible());
    // Loading with the first page can only be observed if nothing earlier in this process has
    // mapped the engine.
    if (webEngineMapped())
        GTEST_SKIP() << "an earlier test of this process has loaded the web engine";
    bool shown = false;
    // Checks the title twice, through the status line and through the page's own document, then
    // closes the window so the click can return.
    whilePageWindowShown([&shown](PageRequestWebViewWindowController* page) {
        shown = waitForStatus(page, QStringLiteral("Registrer deg"))
            && runJavaScript(page, QStringLiteral("document.title")).toString() == QLatin1String("Registrer deg");
        page->actionCloseButton();
    });
    clickRegister();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(webEngineMapped());
    EXPECT_EQ(alerts->count(), 0);
}

TEST_F(WebModuleLoading, AModuleThatCannotBeLoadedGivesAnAlertInsteadOfThePage)
{
    // Three failing paths: a file that does not exist, a text file with a library's name, and a
    // real library without the module's entry.
    QTemporaryDir folder;
    const QString notALibrary = folder.filePath(QStringLiteral("lesora-web.so"));
    QFile text(notALibrary);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no library\n");
    text.close();
    struct Case {
        const char* what;
        QString path;
    };
    const std::vector<Case> cases {
        { "missing", folder.filePath(QStringLiteral("missing/lesora-web.so")) },
        { "not a library", notALibrary },
        // A library, but without the module's entry.
        { "another library", QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Test.so.6") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::WebModule::setPath(c.path);
        bool opened = false;
        bool pageShown = false;
        // The callback records whether a page controller exists and whether its window is visible
        // while the alert is up.
        alerts->whileShown([this, &opened, &pageShown] {
            PageRequestWebViewWindowController* page = loginWindow()->pageRequestWebViewWindowController();
            opened = page != nullptr;
            pageShown = page && page->window()->isVisible();
        });
        const int before = alerts->count();
        clickRegister();
        // Exactly one alert per click; the assertion stops the loop rather than checking further
        // cases.
        ASSERT_EQ(alerts->count(), before + 1);
        EXPECT_EQ(alerts->texts().back(),
            QStringLiteral("Siden kan ikke vises, fordi nettleseren i Lesora ikke kunne startes.\n"
                           "Installer Lesora på nytt."));
        EXPECT_TRUE(alerts->details().back().contains(c.path)) << alerts->details().back().toStdString();
        EXPECT_TRUE(opened);
        EXPECT_FALSE(pageShown);
        EXPECT_EQ(loginWindow()->pageRequestWebViewWindowController(), nullptr);
        // The module fails before anything asks the service for the registration page.
        EXPECT_EQ(requestCount(QStringLiteral("/macapp/page/register_user")), 0);
    }

    // The module in its place again, the page opens.
    platform::WebModule::setPath(QStringLiteral(LESORA_WEB_MODULE_PATH));
    // The empty callback stops the per-case checks for the final, working click.
    alerts->whileShown({});
    bool shown = false;
    whilePageWindowShown([&shown](PageRequestWebViewWindowController* page) {
        shown = waitForStatus(page, QStringLiteral("Registrer deg"));
        page->actionCloseButton();
    });
    clickRegister();
    EXPECT_TRUE(shown);
    // Only the alerts from the loop's cases, none from the working load.
    EXPECT_EQ(alerts->count(), int(cases.size()));
    EXPECT_TRUE(loginWindow()->window()->isVisible());
}

} // namespace
