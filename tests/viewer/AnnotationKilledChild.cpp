// The children of the kill test (AnnotationKillTest): the viewer of the mountain book at work, with mouse and key
// events, until it is killed. Each writes down every state of its work with the time it reached it, and every
// save with the state it writes, at the moment the save begins to write.
#include "app/AppDelegate.h"
#include "model/Product.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Popover.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/StoreWriteKiller.h"
#include "tests/viewer/AnnotationFixture.h"
#include "tests/viewer/KilledViewer.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/BookmarksViewController.h"
#include "viewer/ColorButton.h"
#include "viewer/ColorPanelViewController.h"
#include "viewer/ModPDFView.h"
#include "windows/EditProductCell.h"
#include "windows/MainWindowWindowController.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace killed_viewer;

namespace
{

// Every flush to the disk takes this much longer in a child, as on a slow disk, so that a save lasts long
// enough to be killed in.
constexpr int slowSyncMilliseconds = 15;

} // namespace

// Runs only in the children that AnnotationKillTest starts: the viewer of the mountain book, at work until it
// is killed.
class AnnotationKilledChild : public AnnotationFixture
{
protected:
    static constexpr qint32 aurora = 103;

    // Writes down the state the program holds: one it has reached ("state"), or the one a save is about to
    // write ("save").
    void writeDown(const char* kind, const QString& state)
    {
        const QByteArray line
            = QByteArray(kind) + ' ' + QByteArray::number(monotonicNanoseconds()) + ' ' + state.toUtf8() + '\n';
        ASSERT_EQ(::write(log, line.constData(), size_t(line.size())), line.size());
    }
    void writeSave() { writeDown("save", stateOf(*delegate->managedObjectContext())); }
    void writeState()
    {
        lastState = stateOf(*delegate->managedObjectContext());
        writeDown("state", lastState);
    }
    // Runs the event loop for a while, writing down every state that timers and downloads reach meanwhile.
    void pause(int milliseconds)
    {
        const qint64 end = monotonicNanoseconds() + qint64(milliseconds) * 1'000'000;
        for (qint64 now = monotonicNanoseconds(); now < end; now = monotonicNanoseconds()) {
            QTest::qWait(int(std::min<qint64>(15, (end - now) / 1'000'000 + 1)));
            if (stateOf(*delegate->managedObjectContext()) != lastState)
                writeState();
        }
    }

    QPointF somewhere() { return QPointF(60 + random.bounded(360.0), 70 + random.bounded(520.0)); }
    QPointF someShift(double from, double to)
    {
        const auto one = [&] { return (random.bounded(2) ? 1 : -1) * (from + random.bounded(to - from)); };
        return QPointF(one(), one());
    }
    Annotation* someAnnotation()
    {
        return onPage().empty() ? nullptr : onPage()[size_t(random.bounded(int(onPage().size())))];
    }
    static QPointF middleOf(const Annotation* annotation) { return annotation->annotRectInMediaBox().center(); }
    // Selects what a click at the middle of some annotation hits.
    Annotation* selectSome()
    {
        if (Annotation* annotation = someAnnotation())
            click(middleOf(annotation));
        return viewer->selectedAnnotation();
    }

    void drawShape()
    {
        QTest::mouseClick(random.bounded(2) ? viewer->ellipseButton() : viewer->rectangleButton(), Qt::LeftButton);
        const QPointF from = somewhere();
        dragFromTo(from, from + someShift(12, 80));
    }

    void placeNote()
    {
        QTest::mouseClick(viewer->stickyButton(), Qt::LeftButton);
        click(somewhere());
        if (noteText())
            QTest::keyClicks(noteText(), someWords());
        clickBesideNote();
    }

    void moveOne()
    {
        if (Annotation* annotation = someAnnotation())
            dragFromTo(middleOf(annotation), middleOf(annotation) + someShift(6, 60));
    }

    void resizeOne()
    {
        Annotation* selected = selectSome();
        if (!selected || !selected->annotCanBeResized())
            return;
        const QPointF corner(random.bounded(2) ? selected->point1x() : selected->point2x(),
            random.bounded(2) ? selected->point1y() : selected->point2y());
        dragFromTo(corner, corner + someShift(4, 40));
    }

    void recolourOne()
    {
        if (!selectSome())
            return;
        QTest::mouseClick(viewer->colorButton(), Qt::LeftButton);
        ColorButton* swatches[] = { colorPanel()->redButton(), colorPanel()->yellowButton(),
            colorPanel()->greenButton(), colorPanel()->blueButton() };
        QTest::mouseClick(swatches[random.bounded(4)], Qt::LeftButton);
    }

    void deleteOne()
    {
        if (selectSome())
            QTest::keyClick(view, Qt::Key_Delete);
    }

    void writeInNote()
    {
        const auto notes = std::count_if(onPage().begin(), onPage().end(),
            [](const Annotation* annotation) { return annotation->type() == AnnotationTypeStickyNote; });
        if (notes == 0)
            return;
        const Annotation* note = nullptr;
        for (int skip = random.bounded(int(notes)); const Annotation* annotation : onPage())
            if (annotation->type() == AnnotationTypeStickyNote && skip-- == 0)
                note = annotation;
        click(middleOf(note));
        if (!noteText())
            return;
        QTest::keyClick(noteText(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(noteText(), QStringLiteral(" ") + someWords());
        clickBesideNote();
    }

    QString someWords()
    {
        static const char* const words[] = { "Husk", "side", "øving", "kapittel", "prøve", "lekse", "Åse", "ærfugl" };
        QString text;
        for (int n = 1 + random.bounded(3); n > 0; --n)
            text += QString::fromUtf8(words[random.bounded(8)]) + (n > 1 ? QStringLiteral(" ") : QString());
        return text;
    }

    // Turns a few pages on, stays a while, and comes back to the page of the annotations.
    void readOn()
    {
        for (int pages = 1 + random.bounded(3); pages > 0; --pages) {
            QTest::keyClick(view, Qt::Key_Right);
            pause(random.bounded(300));
        }
        pause(random.bounded(1800));
        viewer->gotoPageNumber(pageIndex + 1);
    }

    BookmarksViewController* showBookmarks()
    {
        QTest::mouseClick(viewer->bookmarksButton(), Qt::LeftButton);
        return viewer->bookmarksViewController();
    }

    void addBookmark()
    {
        BookmarksViewController* bookmarks = showBookmarks();
        if (random.bounded(3) > 0)
            QTest::keyClicks(bookmarks->bookmarkTitleField(), someWords());
        QTest::mouseClick(bookmarks->addBookmarkButton(), Qt::LeftButton);
        viewer->bookmarksPopover()->close();
    }

    // Through the row's menu, as the reader deletes one.
    void deleteBookmark()
    {
        BookmarksViewController* bookmarks = showBookmarks();
        QTableWidget* table = bookmarks->tableView();
        if (table->rowCount() > 0) {
            QTimer::singleShot(0, table, [] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    for (QAction* action : menu->actions())
                        if (action->text() == QStringLiteral("Slett bokmerke"))
                            action->trigger();
                    menu->close();
                }
            });
            const QPoint at = table->visualItemRect(table->item(random.bounded(table->rowCount()), 0)).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
            QApplication::sendEvent(table->viewport(), &event);
        }
        viewer->bookmarksPopover()->close();
    }

    // Another book, in one of its editions, fetched anew: the copy of the edition read last is deleted in the
    // library's edit mode, and the chosen edition downloaded when it is not on disk, shown and closed.
    void fetchAnEdition()
    {
        MainWindowWindowController* library = mainWindow();
        Product* product = productWithID(aurora);
        if (product->mostRecentlyUsedBook()->downloaded()) {
            library->actionEditButton();
            const auto& products = library->products();
            for (size_t i = 0; i < products.size(); ++i)
                if (products[i] == product)
                    QTest::mouseClick(
                        static_cast<EditProductCell*>(library->editCollectionView()->itemAtIndexPath({ 0, int(i) }))
                            ->deleteBookButton(),
                        Qt::LeftButton);
            library->actionEditDoneButton();
        }
        BookViewerWindowController* other = openChooser(aurora);
        if (!other || !waitForChooser(other))
            return;
        QComboBox* languages = other->chooseLanguagePopupButton();
        languages->setCurrentIndex(random.bounded(languages->count()));
        QTest::mouseClick(other->startDownloadButton(), Qt::LeftButton);
        waitFor([other] { return other->pdfDocument() != nullptr; });
        pause(random.bounded(1500));
        other->performClose();
        viewer->window()->activateWindow();
    }

    void someAction()
    {
        const int crowded = onPage().size() > 25 ? 6 : 0;
        const int choice = random.bounded(21 + crowded);
        if (choice >= 15 + crowded) {
            if (choice < 17 + crowded)
                readOn();
            else if (choice < 19 + crowded)
                addBookmark();
            else if (choice < 20 + crowded)
                deleteBookmark();
            else
                fetchAnEdition();
            return;
        }
        if (choice < 3)
            drawShape();
        else if (choice < 4)
            placeNote();
        else if (choice < 7)
            moveOne();
        else if (choice < 9)
            resizeOne();
        else if (choice < 11)
            recolourOne();
        else if (choice < 12)
            writeInNote();
        else if (choice < 13)
            click(somewhere());
        else
            deleteOne();
        if (platform::Popover* popover = viewer->stickyNotePopover())
            popover->close();
    }

    int log = -1;
    QRandomGenerator random;
    QString lastState;
};

TEST_F(AnnotationKilledChild, DISABLED_MakesAnnotationsUntilKilled)
{
    const QString chainHome = qEnvironmentVariable(homeVariable);
    ASSERT_FALSE(chainHome.isEmpty());
    random.seed(quint32(qEnvironmentVariableIntValue(seedVariable)));
    log = ::open(qgetenv(logVariable).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(log, 0);
    StoreWriteKiller::install();
    StoreWriteKiller::delaySyncs(slowSyncMilliseconds);
    qputenv("HOME", chainHome.toUtf8());
    qputenv("XDG_CONFIG_HOME", (chainHome + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (chainHome + QStringLiteral("/.local/share")).toUtf8());

    // The first child of a chain signs in and downloads the book; the others find the reader signed in.
    if (!QFile::exists(storeFileIn(chainHome))) {
        ASSERT_NO_FATAL_FAILURE(signIn());
    } else {
        service->scriptStatus(QStringLiteral("/macapp/xml/sync"), 503);
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        ASSERT_NE(mainWindow(), nullptr);
        ASSERT_NO_FATAL_FAILURE(waitForSyncToEnd());
    }
    // From here on every save is written down with what it writes, as it begins; the store now holds all that
    // the program holds, as if just saved.
    delegate->saveData();
    ASSERT_FALSE(delegate->managedObjectContext()->hasChanges());
    StoreWriteKiller::onJournalCreated([this] { writeSave(); });
    writeSave();
    writeState();
    ASSERT_NO_FATAL_FAILURE(openOnOffsetPage());
    AlertWatcher alerts;
    alerts.answerWith(QStringLiteral("Slett"));
    writeState();
    const qint64 giveUp = monotonicNanoseconds() + 60'000'000'000;
    while (monotonicNanoseconds() < giveUp) {
        someAction();
        ASSERT_NO_FATAL_FAILURE(writeState());
        pause(random.bounded(350));
    }
    ADD_FAILURE() << "not killed";
}
