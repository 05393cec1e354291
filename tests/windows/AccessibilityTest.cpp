// What assistive technology finds in the three windows, read through Qt's accessibility interface.
#include "model/Product.h"
#include "server/SyncManager.h"
#include "tests/support/AccessibleTree.h"
#include "tests/windows/SignInFixture.h"
#include "windows/LoginWindowController.h"
#include "windows/MainWindowWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{

using Found = AccessibleTree::Found;

// Adds a sign-in with the demo account to the shared sign-in fixture, for the tests that need the
// library window.
class Accessibility : public SignInFixture
{
protected:
    // Fills both fields and clicks the sign-in button, then waits in two steps: first until the
    // library window's controller exists, then until the sync manager reports no synchronisation
    // running, so any tree taken afterwards comes from a settled list.
    void signInAsDemo()
    {
        loginWindow()->emailField()->setText(QStringLiteral("demo@lesora.example"));
        loginWindow()->passwordField()->setText(QStringLiteral("demo"));
        QTest::mouseClick(loginWindow()->window()->findChild<QPushButton*>("loginButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([this] { return delegate->mainWindowWindowController() != nullptr; }));
        ASSERT_TRUE(waitFor([this] { return !delegate->syncManager()->isSyncingAtTheMoment(); }));
    }
};

TEST_F(Accessibility, EveryControlOfTheSignInAndWebPageWindowsHasANameAndTheirPartsTheirRoles)
{
    // The tree is read once, at this moment; it must count seven controls, so adding or removing a
    // control in the sign-in window changes the expected number.
    const AccessibleTree signIn(loginWindow()->window());
    EXPECT_EQ(signIn.unnamedControls(), QStringList());
    EXPECT_EQ(signIn.controls(), 7);
    QStringList names;
    // The comparison below is ordered, so the e-mail field must come before the password field in
    // the tree.
    for (const Found& field : signIn.withRole(QAccessible::EditableText))
        names.append(field.name);
    EXPECT_EQ(names, QStringList({ "E-post", "Passord" }));
    // Exactly one progress bar, and it carries its name even while idle, so a screen reader can
    // find the sign-in indicator by name.
    const auto indicators = signIn.withRole(QAccessible::ProgressBar);
    ASSERT_EQ(indicators.size(), 1u);
    EXPECT_EQ(indicators[0].name, QStringLiteral("Logger inn"));
    // Still, it draws nothing: there is nothing to read.
    EXPECT_TRUE(indicators[0].state.invisible);
    // Not busy either, since no sign-in has been started.
    EXPECT_FALSE(indicators[0].state.busy);

    const QString registerPath = QStringLiteral("/macapp/page/register_user");
    // Holding the register page's request keeps the page window loading, so its busy indicator and
    // status line can be read before any answer arrives.
    service->hold(registerPath);
    // The callback is registered first and runs once the register button's click, at the end of
    // the test, shows the page window.
    whilePageWindowShown([this, registerPath](PageRequestWebViewWindowController* page) {
        // Kept in its own lambda so a failed ASSERT only returns from it, and the release and
        // close below still run, leaving no held request or open window behind.
        const auto inspect = [this, registerPath, page] {
            // Waits until the page's request has reached the service and is held; before that the
            // page need not be in its loading state yet.
            ASSERT_TRUE(waitFor([this, registerPath] { return service->heldCount(registerPath) == 1; }));
            const AccessibleTree loading(page->window());
            EXPECT_EQ(loading.unnamedControls(), QStringList());
            const auto busy = loading.withRole(QAccessible::ProgressBar);
            ASSERT_EQ(busy.size(), 1u);
            EXPECT_EQ(busy[0].name, QStringLiteral("Laster siden"));
            EXPECT_TRUE(busy[0].state.busy);
            EXPECT_FALSE(busy[0].state.invisible);
            const auto status = loading.withRole(QAccessible::StatusBar);
            ASSERT_EQ(status.size(), 1u);
            EXPECT_EQ(status[0].name, QStringLiteral("Status"));
            // The status line's text is what the status bar says.
            bool statusText = false;
            for (const Found& text : loading.withRole(QAccessible::StaticText))
                statusText = statusText || text.name == QStringLiteral("Laster...");
            EXPECT_TRUE(statusText);
        };
        inspect();
        // Lets the held request finish before the window closes, so nothing stays pending.
        service->release(registerPath);
        page->window()->close();
    });
    QTest::mouseClick(loginWindow()->window()->findChild<QPushButton*>("registerButton"), Qt::LeftButton);
}

TEST_F(Accessibility, TheLibraryListsEveryBookInSightByTitleAndAuthorAndEveryControlHasAName)
{
    signInAsDemo();
    MainWindowWindowController* library = delegate->mainWindowWindowController();
    const AccessibleTree tree(library->window());
    EXPECT_EQ(tree.unnamedControls(), QStringList());
    const auto lists = tree.withRole(QAccessible::List);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].name, QStringLiteral("Bøkene dine"));
    QStringList rows;
    for (const Found& row : tree.withRole(QAccessible::ListItem))
        rows.append(row.name);
    QStringList expected;
    // Each row's expected name is the title, " av ", then the author, in the window's product
    // order; a book "X" by "Y" must read "X av Y". An empty author would leave a dangling " av ",
    // so every product must have one.
    for (const Product* product : library->products()) {
        ASSERT_FALSE(product->author().isEmpty());
        expected.append(product->title() + QStringLiteral(" av ") + product->author());
    }
    EXPECT_EQ(rows, expected);
    // Read in the order they are shown, also once the list has changed its order.
    library->products().back()->setLastUsed(library->products().front()->lastUsed() + 1);
    library->reloadProducts();
    QStringList reordered;
    // Read from a new tree after the reload, so the rows show the new order rather than the one
    // read earlier.
    for (const Found& row : AccessibleTree(library->window()).withRole(QAccessible::ListItem))
        reordered.append(row.name);
    // The last product comes first, the others follow in their order.
    EXPECT_EQ(reordered, QStringList({ expected.back() }) + expected.mid(0, expected.size() - 1));

    QStringList menuItems;
    for (const Found& item : tree.withRole(QAccessible::MenuItem))
        menuItems.append(item.name);
    // Checked with contains, not equality, so further menu items are allowed; some names hold
    // non-ASCII characters, hence fromUtf8.
    for (const char* item : { "Lesora", "Konto", "Hjelp", "Om Lesora", "Avslutt", "Logg ut…", "Gå til nettstedet",
             "Send melding til kundestøtte" })
        EXPECT_TRUE(menuItems.contains(QString::fromUtf8(item)))
            << item << " in " << menuItems.join(", ").toStdString();

    // In edit mode the language pop-ups must be reachable by their label "Språk:"; the check below
    // looks at the label, not the pop-up's own name.
    library->actionEditButton();
    const AccessibleTree editing(library->window());
    EXPECT_EQ(editing.unnamedControls(), QStringList());
    bool languageNamed = false;
    for (const Found& popup : editing.withRole(QAccessible::ComboBox))
        languageNamed = languageNamed || popup.label == QStringLiteral("Språk:");
    EXPECT_TRUE(languageNamed);
    library->actionEditDoneButton();

    // The synchronisation's indicator is read while it turns.
    service->hold(QStringLiteral("/macapp/xml/sync"));
    library->actionSyncButton();
    // Waits until the sync request is held at the service, so the indicator is read in the middle
    // of the synchronisation.
    ASSERT_TRUE(waitFor([this] { return service->heldCount(QStringLiteral("/macapp/xml/sync")) == 1; }));
    const AccessibleTree syncing(library->window());
    const auto indicators = syncing.withRole(QAccessible::ProgressBar);
    ASSERT_EQ(indicators.size(), 1u);
    EXPECT_EQ(indicators[0].name, QStringLiteral("Synkroniserer biblioteket"));
    EXPECT_TRUE(indicators[0].state.busy);
    EXPECT_FALSE(indicators[0].state.invisible);
    // Releasing the request lets the synchronisation end; the test waits for that so it finishes
    // in a settled state.
    service->release(QStringLiteral("/macapp/xml/sync"));
    ASSERT_TRUE(waitFor([this] { return !delegate->syncManager()->isSyncingAtTheMoment(); }));
}

} // namespace
