#include "platform/ui/ToolBar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

QIcon squareIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

// A window whose only content is a bar of a field and three labelled buttons.
struct Window {
    QWidget widget;
    platform::ToolBar* bar = new platform::ToolBar(&widget);
    QToolButton* first = button("Tilpass bredde");
    QToolButton* second = button("Bokmerker");
    QToolButton* third = button("Lyd");

    Window()
    {
        auto* outer = new QHBoxLayout(&widget);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(bar);
        auto* row = new QHBoxLayout(bar);
        row->addWidget(new QLineEdit(bar));
        for (QToolButton* b : { first, second, third })
            row->addWidget(b);
        bar->setCompactingButtons({ first, second, third });
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }

    QToolButton* button(const char* label)
    {
        auto* b = new QToolButton(bar);
        b->setText(QString::fromUtf8(label));
        b->setIcon(squareIcon());
        return b;
    }

    void setWidth(int width)
    {
        widget.resize(width, widget.height());
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    QString labels() const
    {
        QString shown;
        for (const QToolButton* b : { first, second, third })
            shown += bar->showsLabel(b) ? QLatin1Char('L') : QLatin1Char('i');
        return shown;
    }

    // Every child is at least as wide as its content and inside the bar.
    bool whole() const
    {
        for (const QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isHidden()
                && (child->width() < child->minimumSizeHint().width() || !bar->rect().contains(child->geometry())))
                return false;
        return true;
    }
};

} // namespace

// Narrowing the bar, the labels give way one by one in the order given, and come back as it widens; the window
// goes no narrower than the bar with icons alone.
TEST(ToolBar, LabelsGiveWayToIconsInTheirOrderAndComeBackAsTheBarWidens)
{
    Window window;
    const int wide = window.bar->sizeHint().width();
    const int narrowest = window.bar->minimumSizeHint().width();
    ASSERT_LT(narrowest, wide);
    EXPECT_EQ(window.widget.minimumWidth(), narrowest);

    std::vector<QString> seen;
    for (int width = wide + 50; width >= narrowest - 50; --width) {
        window.setWidth(width);
        ASSERT_TRUE(window.whole()) << width;
        if (seen.empty() || seen.back() != window.labels())
            seen.push_back(window.labels());
    }
    EXPECT_EQ(seen, std::vector<QString>({ "LLL", "iLL", "iiL", "iii" }));
    EXPECT_EQ(window.widget.width(), narrowest);
    for (int width = narrowest; width <= wide + 50; ++width) {
        window.setWidth(width);
        ASSERT_TRUE(window.whole()) << width;
    }
    EXPECT_EQ(window.labels(), QString("LLL"));

    // A hidden button takes no part: the bar asks for less, and gets it back when the button shows again.
    window.first->hide();
    window.setWidth(narrowest);
    EXPECT_LT(window.bar->minimumSizeHint().width(), narrowest);
    EXPECT_TRUE(window.whole());
    window.first->show();
    window.setWidth(narrowest);
    EXPECT_EQ(window.bar->minimumSizeHint().width(), narrowest);
    EXPECT_TRUE(window.whole());
}
