// A reader who loses the process loses at most the annotation work of its last moments. Children run the real
// viewer and make annotations with mouse and key events until they are killed with SIGKILL at a random moment,
// some of them in the middle of a save; each writes down every state of its annotations with the time it
// reached it. After each kill the store must open, be sound, and hold one of those states: the one reached
// last, or a later one, before the kill by more than a moment. The next child goes on with that store.
#include "app/AppDelegate.h"
#include "model/Annotation.h"
#include "model/LOMacApp.h"
#include "platform/store/ObjectContext.h"
#include "platform/ui/Popover.h"
#include "tests/support/AlertWatcher.h"
#include "tests/support/StoreFile.h"
#include "tests/support/StoreWriteKiller.h"
#include "tests/viewer/AnnotationFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ColorButton.h"
#include "viewer/ColorPanelViewController.h"
#include "viewer/ModPDFView.h"
#include "windows/MainWindowWindowController.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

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

// The annotations as store_file lines, in one line.
QString stateOf(QStringList lines)
{
    lines.sort();
    return lines.join(u'\t');
}

QString storeFileIn(const QString& home)
{
    return home + QStringLiteral("/Documents/lomacdt");
}

} // namespace

// Runs only in the children that AnnotationKillTest starts: the viewer of the mountain book, at work until it
// is killed.
class AnnotationKilledChild : public AnnotationFixture
{
protected:
    void writeState()
    {
        const QByteArray line
            = QByteArray::number(monotonicNanoseconds()) + ' ' + stateOf(heldAnnotationLines()).toUtf8() + '\n';
        ASSERT_EQ(::write(log, line.constData(), size_t(line.size())), line.size());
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

    void someAction()
    {
        const int crowded = onPage().size() > 25 ? 6 : 0;
        const int choice = random.bounded(15 + crowded);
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
    ASSERT_NO_FATAL_FAILURE(openOnOffsetPage());
    AlertWatcher alerts;
    alerts.answerWith(QStringLiteral("Slett"));
    writeState();
    const qint64 giveUp = monotonicNanoseconds() + 60'000'000'000;
    while (monotonicNanoseconds() < giveUp) {
        someAction();
        ASSERT_NO_FATAL_FAILURE(writeState());
        QTest::qWait(random.bounded(350));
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
    // What the last kill left in the store.
    QString stored;
};

struct Tally {
    int kills = 0;
    int killedInSave = 0;
    int requiredStates = 0;
};

std::vector<std::pair<qint64, QString>> statesIn(const QString& log)
{
    std::vector<std::pair<qint64, QString>> states;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return states;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            states.emplace_back(line.left(space).toLongLong(), QString::fromUtf8(line.mid(space + 1)));
    }
    return states;
}

// What a killed child left: a store that opens, sound, holding a state the child reached, no older than allowed.
void checkStore(Chain& chain, Tally& tally)
{
    const QString storeFile = storeFileIn(chain.home);
    if (QFileInfo(storeFile + QStringLiteral("-journal")).size() > 0)
        ++tally.killedInSave;
    {
        platform::Error error;
        auto context = platform::ObjectContext::open(storeFile, LOMacAppModel(), &error);
        ASSERT_TRUE(context) << error.message.toStdString();
        QStringList lines;
        for (const platform::ManagedObject* object : context->fetch(Annotation::entityName))
            lines << store_file::annotationLine(*static_cast<const Annotation*>(object));
        chain.stored = stateOf(lines);
    }
    EXPECT_EQ(store_file::integrityCheck(storeFile), QStringLiteral("ok"));

    const std::vector<std::pair<qint64, QString>> states = statesIn(chain.log);
    ASSERT_FALSE(states.empty());
    int required = 0;
    int found = -1;
    for (int i = 0; i < int(states.size()); ++i) {
        if (states[size_t(i)].first <= chain.killedAt - allowedLoss)
            required = i;
        if (states[size_t(i)].second == chain.stored)
            found = i;
    }
    tally.requiredStates += required;
    EXPECT_GE(found, required) << "kill " << chain.kills << " of " << chain.home.toStdString() << ", " << states.size()
                               << " states, the store holds\n"
                               << chain.stored.toStdString() << "\nwhere it should hold\n"
                               << states[size_t(required)].second.toStdString();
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
                const std::vector<std::pair<qint64, QString>> states = statesIn(chain.log);
                if (!chain.stored.isNull()) {
                    // It started from what the last kill left.
                    ASSERT_FALSE(states.empty());
                    EXPECT_EQ(states.front().second, chain.stored);
                }
                ASSERT_NO_FATAL_FAILURE(checkStore(chain, tally));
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
            const bool saving = QFileInfo(storeFileIn(chain.home) + QStringLiteral("-journal")).size() > 0;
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
    EXPECT_EQ(tally.kills, chains * killsPerChain);
    EXPECT_GE(tally.killedInSave, 5);
    // Most kills came late enough that some of the work had to be there.
    EXPECT_GT(tally.requiredStates, tally.kills / 2);
}
