/*
 * Drives a page view with key clicks and, after each click, checks three things: the viewer's page
 * number, the page field's text and the scroll bar's value. `press` sends one key and makes those
 * checks. `readAcross` uses `press` to walk one page down to its end and back up with three pairs
 * of keys. At each end it checks that one more press crosses to the neighbouring page.
 */
#include "tests/viewer/PageKeys.h"

#include "viewer/BookViewerWindowController.h"
#include "viewer/NumericTextField.h"

#include <QKeySequence>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

// Only stores the three pointers and never deletes them, so each must outlive this object.
PageKeys::PageKeys(BookViewerWindowController* viewer, QWidget* target, QScrollBar* bar)
    : m_viewer(viewer)
    , m_target(target)
    , m_bar(bar)
{
}

void PageKeys::press(Qt::Key key, int page, int value, Qt::KeyboardModifiers modifiers) const
{
    QTest::keyClick(m_target, key, modifiers);
    EXPECT_EQ(m_viewer->currentPageNumber(), page);
    EXPECT_EQ(m_viewer->pageNumberTextField()->text(), QString::number(page));
    EXPECT_EQ(m_bar->value(), value);
}

void PageKeys::readAcross(int page) const
{
    // The line last seen at the bottom of the view shows again at its top.
    const int screen = m_bar->pageStep() - m_bar->singleStep();
    const struct {
        Qt::Key forward;
        Qt::Key back;
        Qt::KeyboardModifiers backModifiers;
        int step;
    } cases[] = {
        { Qt::Key_Down, Qt::Key_Up, Qt::NoModifier, m_bar->singleStep() },
        { Qt::Key_PageDown, Qt::Key_PageUp, Qt::NoModifier, screen },
        { Qt::Key_Space, Qt::Key_Space, Qt::ShiftModifier, screen },
    };
    // With at least two screens of range, the walk down takes several presses before it reaches
    // the end.
    ASSERT_GE(m_bar->maximum(), 2 * m_bar->pageStep()) << "the page is not taller than the view";
    // This keeps a screen step well above a line; for example, pageStep 40 and singleStep 10 give
    // a screen of 30.
    ASSERT_GE(m_bar->pageStep(), 4 * m_bar->singleStep()) << "a line is no small part of the view";
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.forward).toString().toStdString());
        ASSERT_GT(c.step, 0);
        m_viewer->gotoPageNumber(page);
        m_bar->setValue(0);
        // Each press should add one step, clamped at the end; for example, maximum 100 and step 30
        // go 30, 60, 90, 100. The cap of 1000 presses ends a walk that never reaches the maximum.
        for (int i = 0; i < 1000 && m_bar->value() < m_bar->maximum(); ++i)
            press(c.forward, page, std::min(m_bar->value() + c.step, m_bar->maximum()));
        press(c.forward, page + 1, 0);
        // The expected value is read before the key is sent, so it is the maximum of the range the
        // bar has just then.
        press(c.back, page, m_bar->maximum(), c.backModifiers);
        for (int i = 0; i < 1000 && m_bar->value() > 0; ++i)
            press(c.back, page, std::max(m_bar->value() - c.step, 0), c.backModifiers);
        // `page` must be above 1 for a previous page to exist; page 4 of nine leaves room on both
        // sides.
        press(c.back, page - 1, m_bar->maximum(), c.backModifiers);
    }
}
