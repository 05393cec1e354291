#pragma once

#include "platform/pdf/PageView.h"

#include <QPointer>

class BookViewerWindowController;

// The viewer window's page view: the book as the window sets it up, with the arrow keys turned into the
// window's page commands. It reaches its window controller through a back reference that does not own it.
class ModPDFView : public platform::PageView {
    Q_OBJECT
public:
    explicit ModPDFView(QWidget* parent = nullptr);

    BookViewerWindowController* bookViewerWindowController() const { return m_bookViewerWindowController; }
    void setBookViewerWindowController(BookViewerWindowController* controller);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QPointer<BookViewerWindowController> m_bookViewerWindowController;
};
