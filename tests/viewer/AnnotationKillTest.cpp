// A reader who loses the process loses at most the work of its last moments: annotations, the page read,
// bookmarks, the editions chosen and downloaded. Children run the real viewer and work with mouse and key events
// until they are killed with SIGKILL at a random moment, some of them in the middle of a save; each writes down
// every state of that work with the time it reached it, and every save with the state it writes, at the moment
// it begins to write. After each kill the store must open, be sound, and hold what the last save wrote, or the
// one before when the last was cut short; and that save must be no older than the last state reached before the
// kill by more than a moment. The next child goes on with that store.
#include "model/LOMacApp.h"
#include "platform/store/ObjectContext.h"
#include "tests/support/StoreFile.h"
#include "tests/viewer/KilledViewer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

using namespace killed_viewer;

namespace
{

// Work finished longer ago than this before a kill must be in the store.
constexpr qint64 allowedLoss = 1'500'000'000;
constexpr int chains = 4;
constexpr int killsPerChain = 13;

// Whether a save has begun to write since then: its rollback journal holds something. A save cut short before it
// changed the file leaves a journal that SQLite leaves alone (its header not yet valid), until the next save.
bool savingSince(const QString& home, const QDateTime& since)
{
    const QFileInfo journal(storeFileIn(home) + QStringLiteral("-journal"));
    return journal.size() > 0 && journal.lastModified() >= since;
}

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
