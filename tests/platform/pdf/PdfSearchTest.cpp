/*
 * Checks a background PDF text search through its delegate callbacks: their order, the rectangles
 * of matches, cancelling, replacing or destroying a running search, a missing file, reuse of text
 * already read, and the priority of the reading threads. Each test builds a PdfSearch over a
 * generated document, sets a Recorder as delegate before calling begin, and polls isFinding until
 * the search rests. The Recorder turns every callback into one line of text, so that a whole
 * sequence of calls compares as a single list. pageCalls builds the three lines expected for each
 * page that has hits.
 */
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfSearch.h"
#include "platform/pdf/PdfSearchDelegate.h"
#include "platform/pdf/PdfSelection.h"
#include "tests/support/PdfFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// What the search tells, in order; a match as its page and rectangles.
struct Recorder : platform::PdfSearchDelegate {
    // Every callback in arrival order, as text such as "page 9" or "match 9"; tests compare it,
    // and clear it between searches.
    QStringList calls;
    // Rectangles of all matches keyed by page index; the ordered map makes the first test walk
    // pages in ascending order.
    std::map<int, std::vector<QRectF>> hits;
    void documentDidBeginDocumentFind(platform::PdfSearch*) override { calls << "begin"; }
    void documentDidBeginPageFind(platform::PdfSearch*, int page) override { calls << QString("page %1").arg(page); }
    void documentDidFindMatch(platform::PdfSearch*, const platform::PdfSelection& match) override
    {
        // A match spanning pages would break the one-page keying below; a failed ASSERT here only
        // returns from this callback, so the match goes unrecorded.
        ASSERT_EQ(match.pages().size(), 1u);
        const int page = match.pages().front();
        calls << QString("match %1").arg(page);
        for (const QRectF& rect : match.rectsOnPage(page))
            hits[page].push_back(rect);
    }
    void documentDidEndPageFind(platform::PdfSearch*, int page) override { calls << QString("end %1").arg(page); }
    void documentDidEndDocumentFind(platform::PdfSearch*) override { calls << "end"; }
};

// For {0, 9} this yields "page 0", "match 0", "end 0", "page 9", "match 9", "end 9": one match
// callback per page, and nothing for pages without hits.
QStringList pageCalls(std::initializer_list<int> pages)
{
    QStringList calls;
    for (int page : pages)
        calls << QString("page %1").arg(page) << QString("match %1").arg(page) << QString("end %1").arg(page);
    return calls;
}

} // namespace

TEST(PdfSearch, ReportsEachPageWithHitsInOrderWithTheDocumentsOwnPlacesThenEnds)
{
    // "Ord1" on page 1 and, as part of a longer word, on pages 10 to 12.
    PdfFixture fixture(12);
    platform::PdfSearch search(fixture.path());
    Recorder recorder;
    search.setDelegate(&recorder);
    // The query is uppercase while the comparison below searches in lowercase, so equal hit counts
    // require matching that ignores case.
    search.begin(QStringLiteral("ORD1"));
    // begin reports at once; everything else arrives later, so only "begin" is there yet.
    EXPECT_EQ(recorder.calls, QStringList({"begin"}));
    EXPECT_TRUE(search.isFinding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.isFinding(); }, 10000));
    // Page indexes are zero-based, so page 1 is index 0 and pages 10 to 12 are 9 to 11.
    EXPECT_EQ(recorder.calls, QStringList({"begin"}) + pageCalls({0, 9, 10, 11}) + QStringList({"end"}));

    // Where the engine's own search puts them, to within a hundredth of a point.
    const auto document = platform::PdfDocument::open(fixture.path());
    for (const auto& [page, rects] : recorder.hits) {
        // Rectangles are compared one by one in the same order, so the delegate must give them in
        // the engine's coordinates and sequence.
        const std::vector<QRectF> engine = document->search(page, QStringLiteral("ord1"));
        ASSERT_EQ(rects.size(), engine.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_NEAR(rects[i].left(), engine[i].left(), 0.01);
            EXPECT_NEAR(rects[i].right(), engine[i].right(), 0.01);
            EXPECT_NEAR(rects[i].top(), engine[i].top(), 0.01);
            EXPECT_NEAR(rects[i].bottom(), engine[i].bottom(), 0.01);
        }
    }
}

TEST(PdfSearch, ACancelledOrReplacedSearchTellsNothingMore)
{
    PdfFixture fixture(300);
    platform::PdfSearch search(fixture.path());
    Recorder recorder;
    search.setDelegate(&recorder);

    search.begin(QStringLiteral("ord1"));
    // Cancelled right after begin: isFinding must drop at once, and the 200 ms wait gives any
    // stray callback time to arrive.
    search.cancel();
    EXPECT_FALSE(search.isFinding());
    QTest::qWait(200);
    EXPECT_EQ(recorder.calls, QStringList({"begin"}));

    // A second search in place of a running one: only the second one's pages and one end.
    recorder.calls.clear();
    search.begin(QStringLiteral("ord2"));
    // Replaces the ord2 search before it can report a page; both begins are recorded, but only
    // ord3's pages and a single end follow.
    search.begin(QStringLiteral("ord3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.isFinding(); }, 10000));
    // A short extra wait after isFinding drops catches any late callback from the replaced search.
    QTest::qWait(50);
    EXPECT_EQ(recorder.calls,
              QStringList({"begin", "begin"}) + pageCalls({2, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 299})
                  + QStringList({"end"}));
}

TEST(PdfSearch, EndsCleanlyWhenDestroyedWhileRunningOrWhenTheFileIsGone)
{
    PdfFixture fixture(300);
    Recorder recorder;
    {
        // Destroyed at the end of this block while still searching 300 pages; the recorder
        // outlives it and must receive no page or end.
        platform::PdfSearch search(fixture.path());
        search.setDelegate(&recorder);
        search.begin(QStringLiteral("ord"));
    }
    QTest::qWait(100);
    EXPECT_EQ(recorder.calls, QStringList({"begin"}));

    recorder.calls.clear();
    // A path that does not exist still gives begin then end, with no page in between.
    platform::PdfSearch missing(fixture.path() + QStringLiteral(".missing"));
    missing.setDelegate(&recorder);
    missing.begin(QStringLiteral("ord"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing.isFinding(); }, 10000));
    EXPECT_EQ(recorder.calls, QStringList({"begin", "end"}));
}

TEST(PdfSearch, ALaterSearchReadsTheTextTheFirstOneReadEvenOnceTheFileIsGone)
{
    PdfFixture fixture(40);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    // Searches a copy, so that the file can be removed after the first search.
    ASSERT_TRUE(QFile::copy(fixture.path(), path));
    platform::PdfSearch search(path);
    Recorder recorder;
    search.setDelegate(&recorder);
    search.begin(QStringLiteral("ord1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.isFinding(); }, 10000));

    // With the file gone, the second search can only find matches from text this PdfSearch kept
    // from the first.
    ASSERT_TRUE(QFile::remove(path));
    recorder.calls.clear();
    search.begin(QStringLiteral("ORD3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.isFinding(); }, 10000));
    EXPECT_EQ(recorder.calls,
        QStringList({"begin"}) + pageCalls({2, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38}) + QStringList({"end"}));
}

TEST(PdfSearch, ReadsTheDocumentsTextOnThreadsOfLowerPriorityThanTheRestOfTheProgram)
{
    // The niceness of each thread of this process, from the 19th field of its status line.
    const auto niceness = [] {
        std::vector<int> values;
        for (const QString& thread :
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // The command name in parentheses may hold spaces, so splitting starts after the last
            // ')' and its space; the first field there is the state, the third overall, which
            // makes index 16 the nineteenth.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            // Lines too short to hold the field are skipped.
            if (fields.size() > 16)
                values.push_back(fields[16].toInt());
        }
        return values;
    };
    // On Linux, getpriority with PRIO_PROCESS and a thread id reads the niceness of that single
    // thread, here the test's own.
    const int own = getpriority(PRIO_PROCESS, id_t(gettid()));
    // 3000 pages keep the search running long enough for its threads to be sampled.
    PdfFixture fixture(3000);
    platform::PdfSearch search(fixture.path());
    Recorder recorder;
    search.setDelegate(&recorder);
    search.begin(QStringLiteral("ord"));
    bool nicer = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<int> values = niceness();
            // A thread counts as nicer when its niceness is larger than the test thread's, which
            // means lower priority.
            nicer = std::any_of(values.begin(), values.end(), [&](int value) { return value > own; });
            // Polling stops when a nicer thread shows up or the search ends; in the latter case
            // nicer stays false and the test fails.
            return nicer || !search.isFinding();
        },
        20000));
    EXPECT_TRUE(nicer);
}
