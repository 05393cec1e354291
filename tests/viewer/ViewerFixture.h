#pragma once

#include "tests/support/LibraryFixture.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

class BookViewerWindowController;
class QTableWidget;

// The viewer against the stand-in service, opened from the signed-in library window.
class ViewerFixture : public LibraryFixture {
protected:
    static constexpr qint32 mountain = 101; // editions 1011 (Bokmål, with a soundtrack) and 1012 (Nynorsk)
    static constexpr qint32 mathematics = 102; // edition 1021: nine pages, opens on page 3
    static constexpr qint32 aurora = 103; // editions 1031 (Bokmål) and 1032 (Engelsk)

    // Opens the product on its language chooser (as a right click does).
    BookViewerWindowController* openChooser(qint32 productID);
    // Opens the book in its active window, past the delayed jumps to the page to open, with the keyboard in the
    // page view; none when it did not show.
    BookViewerWindowController* openActive(qint32 productID);
    // Runs the event loop until the window shows its chooser, ready to start again.
    bool waitForChooser(BookViewerWindowController* viewer);
    // The edition's book file, and the file its download is written to first.
    QString bookFile(qint32 bookID) const;
    QString partialFile(qint32 bookID) const { return bookFile(bookID) + QStringLiteral(".partial"); }
    QString soundpackageFile(qint32 bookID, int version) const;
    QByteArray catalogueBook(qint32 bookID) const;
    // The service's answer to the address request of the book file: this address, or a refusal.
    void scriptBookAddress(const QString& url);
    void scriptBookRefusal(const QString& message);
    static QByteArray fileBytes(const QString& path);
    // The texts of a popover's two-column table, row by row.
    using Rows = std::vector<std::pair<QString, QString>>;
    static Rows rowsOf(const QTableWidget* table);
};
