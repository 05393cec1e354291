#pragma once

#include <Qt>

class BookViewerWindowController;
class QScrollBar;
class QWidget;

// The keys of a view that shows one page at a time, pressed as a reader does on a page taller than the view.
class PageKeys
{
public:
    // The keys go to `target`; `bar` scrolls the page.
    PageKeys(BookViewerWindowController* viewer, QWidget* target, QScrollBar* bar);

    // Presses the key; then the page (1-based) is shown, named by the page field, and scrolled to `value`.
    void press(Qt::Key key, int page, int value, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // From the top of the page: the arrows move it by a line and Page Down, Space, Page Up and Shift+Space by a
    // screen less a line, down to its end and back; one press more goes on to the next page's top, or back to the
    // previous page's end.
    void readAcross(int page) const;

private:
    BookViewerWindowController* m_viewer;
    QWidget* m_target;
    QScrollBar* m_bar;
};
