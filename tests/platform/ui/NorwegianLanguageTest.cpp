/*
 * Checks that the program's Norwegian setup reaches widgets Qt builds itself. The standard context
 * menus of QLineEdit, QPlainTextEdit and QScrollBar must show Norwegian entries.
 * NorwegianLanguage::nameClearButton must give a line edit's clear button a Norwegian accessible
 * name while clicking it still empties the field. The default QLocale and the HTTP Accept-Language
 * must be Norwegian Bokmål.
 */
#include "platform/ui/NorwegianLanguage.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

// Separators are left out, so menus are compared by their entries in menu order.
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
    // filter matches substrings, so an entry still counts if its text carries more after the word,
    // such as a shortcut. Each word must match exactly one entry.
    for (const char* text : { "&Angre", "&Gjør om", "Klipp &ut", "&Kopier", "&Lim inn", "Slett", "Merk alt" })
        EXPECT_EQ(fieldTexts.filter(QString::fromUtf8(text)).size(), 1) << text;
    // The count of seven rules out leftover entries beside the seven Norwegian ones.
    EXPECT_EQ(fieldTexts.size(), 7) << fieldTexts.join(" | ").toStdString();

    // The sticky note's text: a text control of its own.
    QPlainTextEdit note;
    std::unique_ptr<QMenu> noteMenu(note.createStandardContextMenu());
    // The note's editor must offer the same entries in the same order as the line edit.
    EXPECT_EQ(actionTexts(*noteMenu), fieldTexts);

    // The scroll bar builds its menu inside its own event: read it while it is up.
    for (const Qt::Orientation orientation : { Qt::Vertical, Qt::Horizontal }) {
        QScrollBar bar(orientation);
        // The size keeps the point (8, 8) inside the bar for either orientation.
        bar.resize(orientation == Qt::Vertical ? QSize(16, 200) : QSize(200, 16));
        bar.show();
        QStringList barTexts;
        // sendEvent blocks while the popup runs. This zero timer fires inside that loop, reads the
        // open menu and closes it so sendEvent returns. If no popup is up, the ASSERT leaves only
        // the lambda, and the empty barTexts then fails the comparison below.
        QTimer::singleShot(0, [&barTexts] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            barTexts = actionTexts(*menu);
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(8, 8), bar.mapToGlobal(QPoint(8, 8)));
        QApplication::sendEvent(&bar, &event);
        const QStringList expected = orientation == Qt::Vertical
            ? QStringList { "Rull hit", "Øverst", "Nederst", "Side opp", "Side ned", "Rull opp", "Rull ned" }
            : QStringList { "Rull hit", "Venstre kant", "Høyre kant", "Side til venstre", "Side til høyre",
                  "Rull til venstre", "Rull til høyre" };
        EXPECT_EQ(barTexts, expected);
    }
}

TEST(NorwegianLanguage, TheClearButtonOfATextFieldIsNamedForAScreenReader)
{
    QLineEdit field;
    // The clear button exists only when enabled, and it must be named before the field shows it.
    field.setClearButtonEnabled(true);
    platform::NorwegianLanguage::nameClearButton(&field);
    field.setText(QStringLiteral("fjell"));
    field.show();
    const QList<QToolButton*> buttons = field.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(buttons.front());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Tøm feltet"));
    // Clicking proves the named button still clears the field.
    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    EXPECT_TRUE(field.text().isEmpty());
}

TEST(NorwegianLanguage, TheLocaleIsNorwegianBokmaal)
{
    EXPECT_EQ(QLocale().language(), QLocale::NorwegianBokmal);
    // Only the prefix is checked, so a region or quality suffix after "nb" is allowed.
    EXPECT_TRUE(platform::NorwegianLanguage::httpAcceptLanguage().startsWith(QLatin1String("nb")));
}

} // namespace
