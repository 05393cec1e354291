#include "tests/viewer/AnnotationFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <functional>

// Selected text reaches the clipboard as in a desktop reader: Ctrl+C while the page has the keyboard, and "Kopier"
// in the menu of a right click, which the page shows only while there is a selection.
class TextCopyingTest : public AnnotationFixture
{
protected:
    // A right click (the menu event a press of the right button brings) at the point of the page.
    QMenu* rightClick(QPointF pagePoint)
    {
        const QPoint spot = at(pagePoint).toPoint();
        mouse(QEvent::MouseButtonPress, spot, Qt::RightButton);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, spot, view->viewport()->mapToGlobal(spot), Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &menu);
        mouse(QEvent::MouseButtonRelease, spot, Qt::RightButton);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Across the heading "Kapittel 2".
    const QPointF headingStart { minX + 45, minY + 535 };
    const QPointF headingEnd { minX + 200, minY + 535 };
};

TEST_F(TextCopyingTest, SelectedTextIsCopiedWithControlCAndWithKopierInTheMenuOfARightClick)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    dragFromTo(headingStart, headingEnd);
    const QString selected = view->currentSelection().string();
    ASSERT_TRUE(selected.contains(QStringLiteral("Kapittel"))) << selected.toStdString();
    ASSERT_TRUE(view->hasFocus());
    QClipboard* clipboard = QGuiApplication::clipboard();

    const struct {
        const char* name;
        std::function<void()> copy;
    } ways[] = {
        { "Ctrl+C", [&] { QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier); } },
        { "Kopier in the menu of a right click on the selection",
            [&] {
                QMenu* menu = rightClick((headingStart + headingEnd) / 2);
                ASSERT_NE(menu, nullptr);
                ASSERT_EQ(menu->actions().size(), 1);
                QAction* copy = menu->actions()[0];
                EXPECT_EQ(copy->text(), QStringLiteral("Kopier"));
                EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
                EXPECT_TRUE(copy->isEnabled());
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
                EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
            } },
        { "Kopier in the menu of a right click beside the selection",
            [&] {
                QMenu* menu = rightClick(QPointF(minX + 200, minY + 200));
                ASSERT_NE(menu, nullptr);
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
            } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        clipboard->setText(QStringLiteral("før"));
        way.copy();
        EXPECT_EQ(clipboard->text().toStdString(), selected.toStdString());
        // Copying leaves the selection as it was.
        EXPECT_EQ(view->currentSelection().string(), selected);
    }

    // In the page field Ctrl+C copies the field's own text.
    NumericTextField* field = viewer->pageNumberTextField();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("4"));
}

// Without a selection there is nothing to copy: a right click shows no menu, and Ctrl+C leaves the clipboard alone.
TEST_F(TextCopyingTest, WithoutASelectionThereIsNoMenuAndNothingIsCopied)
{
    ASSERT_NO_FATAL_FAILURE(openOffsetPage());
    dragFromTo(headingStart, headingEnd);
    ASSERT_FALSE(view->currentSelection().isEmpty());
    // A click removes the selection.
    click(QPointF(minX + 200, minY + 200));
    ASSERT_TRUE(view->currentSelection().isEmpty());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("før"));
    EXPECT_EQ(rightClick(headingStart), nullptr);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("før"));
}
