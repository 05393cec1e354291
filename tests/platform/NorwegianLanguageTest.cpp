/*
 * Checks that Qt itself speaks Norwegian in the program: the standard context menus of a line edit
 * and of both scroll bars show Bokmål texts, the default locale is Norwegian Bokmål, and the HTTP
 * Accept-Language value starts with nb.
 */
#include "platform/NorwegianLanguage.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// The texts of a menu's actions in menu order, with separators left out.
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

// The menus that Qt's own widgets open speak the program's language.
TEST(NorwegianLanguage, TheContextMenusOfQtsWidgetsAreNorwegian)
{
    QLineEdit field;
    std::unique_ptr<QMenu> fieldMenu(field.createStandardContextMenu());
    const QStringList fieldTexts = actionTexts(*fieldMenu);
    for (const char* text : { "&Angre", "&Gjør om", "Klipp &ut", "&Kopier", "&Lim inn", "Slett", "Merk alt" })
        EXPECT_EQ(fieldTexts.filter(QString::fromUtf8(text)).size(), 1) << text;
    EXPECT_EQ(fieldTexts.size(), 7) << fieldTexts.join(" | ").toStdString();

    // The scroll bar builds its menu inside its own event: read it while it is up.
    for (const Qt::Orientation orientation : { Qt::Vertical, Qt::Horizontal }) {
        QScrollBar bar(orientation);
        bar.resize(orientation == Qt::Vertical ? QSize(16, 200) : QSize(200, 16));
        bar.show();
        QStringList barTexts;
        // Queued before the event is sent, the timer fires inside the menu's own event loop while
        // the popup is open, reads the menu and closes it, which lets sendEvent return.
        QTimer::singleShot(0, [&barTexts] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // ASSERT here only leaves the lambda; barTexts then stays empty and the comparison
            // below fails.
            ASSERT_NE(menu, nullptr);
            barTexts = actionTexts(*menu);
            menu->close();
        });
        // The click is at (8, 8), which lies inside the bar in both orientations.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(8, 8), bar.mapToGlobal(QPoint(8, 8)));
        QApplication::sendEvent(&bar, &event);
        const QStringList expected = orientation == Qt::Vertical
            ? QStringList { "Rull hit", "Øverst", "Nederst", "Side opp", "Side ned", "Rull opp", "Rull ned" }
            : QStringList { "Rull hit", "Venstre kant", "Høyre kant", "Side til venstre", "Side til høyre",
                  "Rull til venstre", "Rull til høyre" };
        EXPECT_EQ(barTexts, expected);
    }
}

TEST(NorwegianLanguage, TheLocaleIsNorwegianBokmaal)
{
    EXPECT_EQ(QLocale().language(), QLocale::NorwegianBokmal);
    EXPECT_TRUE(platform::NorwegianLanguage::httpAcceptLanguage().startsWith(QLatin1String("nb")));
}

} // namespace
