// A reader who loses the process loses at most the work of its last moments: annotations, the page read,
// bookmarks, the editions chosen and downloaded. Children run the real viewer and work with mouse and key events
// until they are killed with SIGKILL at a random moment, some of them in the middle of a save; each writes down
// every state of that work with the time it reached it, and every save with the state it writes, at the moment
// it begins to write. After each kill the store must open, be sound, and hold what the last save wrote, or the
// one before when the last was cut short; and that save must be no older than the last state reached before the
// kill by more than a moment. The next child goes on with that store.
#include "app/AppDelegate.h"
#include "model/Annotation.h"
#include "model/Book.h"
#include "model/Bookmark.h"
#include "model/LOMacApp.h"
#include "model/Product.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Popover.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/StoreFile.h"
#include "tests/support/StoreWriteKiller.h"
#include "tests/viewer/AnnotationFixture.h"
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
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

const char* const homeVariable = "LESORA_ANNOTATION_KILL_HOME";
const char* const logVariable = "LESORA_ANNOTATION_KILL_LOG";
const char* const seedVariable = "LESORA_ANNOTATION_KILL_SEED";
// Every flush to the disk takes this much longer in a child, as on a slow disk, so that a save lasts long
// enough to be killed in.
constexpr int slowSyncMilliseconds = 15;
// Work finished longer ago than this before a kill must be in the store.
constexpr qint64 allowedLoss = 1'500'000'000;
constexpr int chains = 4;
constexpr int killsPerChain = 13;

qint64 monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The reader's work in a store: its annotations, bookmarks and editions as store_file lines, in one line.
QString stateOf(const platform::ObjectContext& context)
{
    QStringList lines;
    for (const platform::ManagedObject* object : context.fetch(Annotation::entityName))
        lines << store_file::annotationLine(*static_cast<const Annotation*>(object));
    for (const platform::ManagedObject* object : context.fetch(Bookmark::entityName))
        lines << store_file::bookmarkLine(*static_cast<const Bookmark*>(object));
    for (const platform::ManagedObject* object : context.fetch(Book::entityName))
        lines << store_file::bookLine(*static_cast<const Book*>(object));
    lines.sort();
    return lines.join(u'\t');
}

QString storeFileIn(const QString& home)
{
    return home + QStringLiteral("/Documents/lomacdt");
}

// Whether a save has begun to write since then: its rollback journal holds something. A save cut short before it
// changed the file leaves a journal that SQLite leaves alone (its header not yet valid), until the next save.
bool savingSince(const QString& home, const QDateTime& since)
{
    const QFileInfo journal(storeFileIn(home) + QStringLiteral("-journal"));
    return journal.size() > 0 && journal.lastModified() >= since;
}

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

namespace
{

// One chain of children on one store, each killed in turn.
struct Chain {
    QString home;
    int kills = 0;
    std::unique_ptr<QProcess> child;
    QString log;
    qint64 killAt = 0;
    bool inSave = false;
    bool killed = false;
    qint64 killedAt = 0;
    QDateTime startedAt;
    // What the last kill left in the store.
    QString stored;
};

struct Tally {
    int kills = 0;
    int killedInSave = 0;
    int requiredStates = 0;
    // Changes the children made besides annotations, counted from one state to the next.
    int pagesRead = 0;
    int bookmarksAdded = 0;
    int bookmarksDeleted = 0;
    int downloads = 0;
};

// Counts what changed from one state to the next: a page stored as read, bookmarks, an edition marked downloaded.
void countChanges(const QString& before, const QString& after, Tally& tally)
{
    const QStringList was = before.split(u'\t');
    const QStringList is = after.split(u'\t');
    const auto bookmarks = [](const QStringList& lines) {
        return lines.filter(QRegularExpression(QStringLiteral("^bookmark "))).size();
    };
    const QRegularExpression page(QStringLiteral("^book \\d+ page "));
    const QRegularExpression downloaded(QStringLiteral("^book \\d+ page \\d+ downloaded 1 "));
    tally.bookmarksAdded += std::max<qsizetype>(0, bookmarks(is) - bookmarks(was));
    tally.bookmarksDeleted += std::max<qsizetype>(0, bookmarks(was) - bookmarks(is));
    for (const QString& line : is) {
        if (was.contains(line))
            continue;
        const QString book = line.section(u' ', 0, 1) + u' ';
        const QStringList earlier
            = was.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(book)));
        if (earlier.isEmpty())
            continue;
        if (line.section(u' ', 3, 3) != earlier.front().section(u' ', 3, 3) && page.match(line).hasMatch())
            ++tally.pagesRead;
        if (downloaded.match(line).hasMatch() && !downloaded.match(earlier.front()).hasMatch())
            ++tally.downloads;
    }
}

struct Entry {
    qint64 time = 0;
    QString state;
};

// What a child wrote down: the states it reached and the saves it began, each in order.
struct ChildLog {
    std::vector<Entry> states;
    std::vector<Entry> saves;
};

ChildLog logIn(const QString& log)
{
    ChildLog entries;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3)
            continue;
        Entry entry { fields[1].toLongLong(), QString::fromUtf8(line.mid(fields[0].size() + fields[1].size() + 2)) };
        (fields[0] == "save" ? entries.saves : entries.states).push_back(entry);
    }
    return entries;
}

// What a killed child left: a store that opens, sound, holding what its last save wrote (or the save before, when
// the last was cut short), no older than the last state the child reached a moment before the kill.
void checkStore(Chain& chain, Tally& tally)
{
    const QString storeFile = storeFileIn(chain.home);
    if (savingSince(chain.home, chain.startedAt))
        ++tally.killedInSave;
    {
        platform::Error error;
        auto context = platform::ObjectContext::open(storeFile, LOMacAppModel(), &error);
        ASSERT_TRUE(context) << error.message.toStdString();
        chain.stored = stateOf(*context);
    }
    EXPECT_EQ(store_file::integrityCheck(storeFile), QStringLiteral("ok"));

    const ChildLog log = logIn(chain.log);
    ASSERT_FALSE(log.states.empty());
    ASSERT_FALSE(log.saves.empty());
    // The save that wrote the store, the last or the one before (when the last was cut short): found by the
    // moment it began, not by what it wrote, which may recur.
    const Entry* written = nullptr;
    const size_t saves = log.saves.size();
    for (size_t back = 1; back <= std::min<size_t>(saves, 2) && !written; ++back)
        if (log.saves[saves - back].state == chain.stored)
            written = &log.saves[saves - back];
    ASSERT_NE(written, nullptr) << "kill " << chain.kills << " of " << chain.home.toStdString() << ", " << saves
                                << " saves, the store holds\n"
                                << chain.stored.toStdString() << "\nwhere the last save wrote\n"
                                << log.saves.back().state.toStdString();

    // The last state reached a moment before the kill, and since when the program held it.
    int required = -1;
    for (int i = 0; i < int(log.states.size()); ++i)
        if (log.states[size_t(i)].time <= chain.killedAt - allowedLoss)
            required = i;
    if (required < 0)
        return;
    tally.requiredStates += required;
    int since = required;
    while (since > 0 && log.states[size_t(since - 1)].state == log.states[size_t(required)].state)
        --since;
    EXPECT_TRUE(written->time >= log.states[size_t(since)].time || chain.stored == log.states[size_t(required)].state)
        << "kill " << chain.kills << " of " << chain.home.toStdString() << ": the store holds what a save wrote "
        << double(chain.killedAt - written->time) / 1e9 << " s before the kill\n"
        << chain.stored.toStdString() << "\nwhere it should hold what was reached "
        << double(chain.killedAt - log.states[size_t(since)].time) / 1e9 << " s before it\n"
        << log.states[size_t(required)].state.toStdString();
}

} // namespace

TEST(AnnotationKillTest, AKilledViewerLeavesASoundStoreWithItsWorkUpToItsLastMoments)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkdir(QStringLiteral("tmp"));
    QRandomGenerator random(20240611);
    std::vector<Chain> all(chains);
    for (int c = 0; c < chains; ++c)
        all[size_t(c)].home = root.filePath(QStringLiteral("chain%1").arg(c));
    Tally tally;
    const qint64 started = monotonicNanoseconds();

    const auto start = [&](Chain& chain) {
        chain.log = chain.home + QStringLiteral("/states-%1").arg(chain.kills);
        QDir().mkpath(chain.home);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(homeVariable), chain.home);
        environment.insert(QString::fromLatin1(logVariable), chain.log);
        environment.insert(QString::fromLatin1(seedVariable), QString::number(random.generate() % 1000000));
        environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
        chain.child = std::make_unique<QProcess>();
        chain.child->setProcessEnvironment(environment);
        chain.child->setStandardOutputFile(chain.log + QStringLiteral(".out"));
        chain.child->setStandardErrorFile(chain.log + QStringLiteral(".out"), QIODevice::Append);
        chain.startedAt = QDateTime::currentDateTime();
        chain.child->start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=AnnotationKilledChild.DISABLED_MakesAnnotationsUntilKilled"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        chain.killAt = 0;
        chain.killed = false;
        // One child in three is killed as soon as a save has begun after its random moment.
        chain.inSave = chain.kills % 3 == 2;
    };

    for (;;) {
        bool running = false;
        for (Chain& chain : all) {
            if (!chain.child && chain.kills < killsPerChain)
                start(chain);
            if (!chain.child)
                continue;
            running = true;
            if (chain.child->state() == QProcess::NotRunning) {
                if (!chain.killed) {
                    QFile output(chain.log + QStringLiteral(".out"));
                    output.open(QIODevice::ReadOnly);
                    FAIL() << "a child ended by itself:\n" << output.readAll().right(4000).toStdString();
                }
                const ChildLog log = logIn(chain.log);
                if (!chain.stored.isNull()) {
                    // It started from what the last kill left.
                    ASSERT_FALSE(log.states.empty());
                    EXPECT_EQ(log.states.front().state, chain.stored);
                }
                ASSERT_NO_FATAL_FAILURE(checkStore(chain, tally));
                for (size_t i = 1; i < log.states.size(); ++i)
                    countChanges(log.states[i - 1].state, log.states[i].state, tally);
                ++chain.kills;
                ++tally.kills;
                chain.child.reset();
                continue;
            }
            const qint64 now = monotonicNanoseconds();
            if (chain.killAt == 0) {
                // Its clock starts when it is at work.
                if (QFileInfo(chain.log).size() > 0)
                    chain.killAt = now + 200'000'000 + qint64(random.bounded(3'300'000'000.0));
                continue;
            }
            const bool saving = savingSince(chain.home, chain.startedAt);
            if (!chain.killed && now >= chain.killAt
                && (!chain.inSave || saving || now > chain.killAt + 4'000'000'000)) {
                chain.killedAt = monotonicNanoseconds();
                ::kill(pid_t(chain.child->processId()), SIGKILL);
                chain.killed = true;
                chain.child->waitForFinished(10000);
            }
        }
        if (!running)
            break;
        QCoreApplication::processEvents();
        QThread::usleep(500);
    }
    std::printf("%d kills, %d of them in the middle of a save; %d states required to be kept; %.1f s\n", tally.kills,
        tally.killedInSave, tally.requiredStates, double(monotonicNanoseconds() - started) / 1e9);
    std::printf("besides annotations: %d pages read, %d bookmarks added and %d deleted, %d editions downloaded\n",
        tally.pagesRead, tally.bookmarksAdded, tally.bookmarksDeleted, tally.downloads);
    EXPECT_EQ(tally.kills, chains * killsPerChain);
    EXPECT_GT(tally.pagesRead, 0);
    EXPECT_GT(tally.bookmarksAdded, 0);
    EXPECT_GT(tally.bookmarksDeleted, 0);
    EXPECT_GT(tally.downloads, 0);
    EXPECT_GE(tally.killedInSave, 5);
    // Most kills came late enough that some of the work had to be there.
    EXPECT_GT(tally.requiredStates, tally.kills / 2);
}
