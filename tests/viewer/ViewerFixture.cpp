#include "tests/viewer/ViewerFixture.h"

#include "tools/standin/XmlElement.h"
#include "viewer/BookViewerWindowController.h"
#include "windows/MainWindowWindowController.h"

#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

BookViewerWindowController* ViewerFixture::openChooser(qint32 productID)
{
    // Passing true asks for the chooser rather than the book.
    mainWindow()->openProduct(productWithID(productID), true);
    return viewerOf(productID);
}

BookViewerWindowController* ViewerFixture::openActive(qint32 productID)
{
    // openBook gives null when no book showed, and that null is passed on.
    BookViewerWindowController* viewer = openBook(productID);
    if (!viewer)
        return nullptr;
    viewer->window()->activateWindow();
    // This is an EXPECT, so a window that never becomes active is recorded as a failure but the
    // viewer is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowActive(viewer->window()));
    // Waiting past 450 ms lets the delayed jumps to the page to open run first, so focus moves
    // into the page view only after them.
    waitPast(450);
    viewer->focusOnPDFView();
    return viewer;
}

bool ViewerFixture::waitForChooser(BookViewerWindowController* viewer)
{
    return waitFor([viewer] {
        // Ready means both conditions hold: the chooser is visible and its start button can be
        // pressed again.
        return viewer->chooseLanguageView()->isVisible() && viewer->startDownloadButton()->isEnabled();
    });
}

QString ViewerFixture::bookFile(qint32 bookID) const
{
    // For example, bookID 1021 gives userFolder() + "/lof/lof_1021".
    return userFolder() + QStringLiteral("/lof/lof_%1").arg(bookID);
}

QString ViewerFixture::soundpackageFile(qint32 bookID, int version) const
{
    // For example, (1011, 2) gives "/los/loscpck_1011_2" under the user folder.
    return userFolder() + QStringLiteral("/los/loscpck_%1_%2").arg(bookID).arg(version);
}

QByteArray ViewerFixture::catalogueBook(qint32 bookID) const
{
    return service->catalog().book(bookID)->pdf;
}

void ViewerFixture::scriptBookAddress(const QString& url)
{
    // The answer is an XML response element with success="1" and a url child holding the given
    // address.
    service->script(QStringLiteral("/macapp/file/book"),
                    standin::Answer::xml(standin::XmlElement(QStringLiteral("response"))
                                             .attribute(QStringLiteral("success"), QStringLiteral("1"))
                                             .child(QStringLiteral("url"), url)
                                             .document()));
}

void ViewerFixture::scriptBookRefusal(const QString& message)
{
    // Same request path as scriptBookAddress, but with success="0" and an errormessage child
    // instead of a url.
    service->script(QStringLiteral("/macapp/file/book"),
                    standin::Answer::xml(standin::XmlElement(QStringLiteral("response"))
                                             .attribute(QStringLiteral("success"), QStringLiteral("0"))
                                             .child(QStringLiteral("errormessage"), message)
                                             .document()));
}

QByteArray ViewerFixture::fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so it compares equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ViewerFixture::Rows ViewerFixture::rowsOf(const QTableWidget* table)
{
    Rows rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows.emplace_back(table->item(row, 0)->text(), table->item(row, 1)->text());
    return rows;
}
