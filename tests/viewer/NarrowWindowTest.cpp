// The viewer's toolbar at every width of its window, as a reader who resizes the window sees it.
#include "platform/ui/ToolBar.h"
#include "tests/support/AccessibleTree.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <set>

namespace
{

// The toolbar's controls as they stand: shown, each with its place in the bar.
std::vector<QWidget*> controlsOf(QWidget* bar)
{
    std::vector<QWidget*> controls;
    for (QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            controls.push_back(child);
    return controls;
}

// Lays the window out anew, as many times as a change of the labels asks for.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

// Whatever the width, every control of the toolbar is whole (never narrower than its content), lies within the
// window and beside the others, and can be reached with Tab; where the labels find no room they give way to icons,
// with the label still the button's name and its tooltip telling what it does. The window goes no narrower than
// that.
TEST_F(ViewerFixture, AtEveryWidthEveryToolbarControlStaysWholeAndReachable)
{
    signIn();
    BookViewerWindowController* viewer = openActive(mathematics);
    ASSERT_NE(viewer, nullptr);
    QWidget* window = viewer->window();
    auto* bar = qobject_cast<platform::ToolBar*>(viewer->navBar());
    ASSERT_NE(bar, nullptr);
    const int minimum = window->minimumWidth();
    // Room for a book beside another window on a small laptop's screen.
    EXPECT_GT(minimum, 0);
    EXPECT_LE(minimum, 640);
    EXPECT_GE(window->minimumHeight(), 400);

    std::set<bool> labelsShown;
    for (int width = 1400; width >= 300; width -= 17) {
        SCOPED_TRACE(width);
        window->resize(width, 700);
        settle();
        ASSERT_EQ(window->width(), std::max(width, minimum));
        ASSERT_EQ(bar->width(), window->width());
        const std::vector<QWidget*> controls = controlsOf(bar);
        ASSERT_EQ(controls.size(), 16u);
        for (QWidget* control : controls) {
            SCOPED_TRACE(control->objectName().toStdString());
            const QRect place = control->geometry();
            EXPECT_TRUE(bar->rect().contains(place)) << place.x() << "+" << place.width();
            // As wide as its content asks for, or as the width it is given to keep.
            const int content
                = control->minimumWidth() > 0 ? control->minimumWidth() : control->minimumSizeHint().width();
            EXPECT_GE(place.width(), std::min(content, control->maximumWidth()));
            for (QWidget* other : controls) {
                if (other != control) {
                    EXPECT_FALSE(place.intersects(other->geometry())) << other->objectName().toStdString();
                }
            }
            auto* button = qobject_cast<QToolButton*>(control);
            if (!button || button->text().isEmpty() || !button->text().front().isLetter())
                continue;
            labelsShown.insert(bar->showsLabel(button));
            if (!bar->showsLabel(button)) {
                EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
                EXPECT_FALSE(button->icon().isNull());
                EXPECT_FALSE(button->toolTip().isEmpty());
                EXPECT_EQ(AccessibleTree(window).of(button).name, button->text());
            }
        }
    }
    EXPECT_EQ(labelsShown, std::set<bool>({ false, true }));

    // At the narrowest, Tab still reaches every control.
    window->resize(minimum, 700);
    settle();
    viewer->focusOnPDFView();
    std::set<QWidget*> visited;
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == viewer->pdfView())
            break;
        visited.insert(QApplication::focusWidget());
    }
    QStringList missed;
    for (QWidget* control : controlsOf(bar)) {
        const bool acts = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control);
        if (acts && control->isEnabled() && !visited.count(control))
            missed.append(control->objectName());
    }
    EXPECT_EQ(missed.join(QLatin1Char(' ')).toStdString(), "");
}
