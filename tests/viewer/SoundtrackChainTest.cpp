#include "platform/ui/OneShotTimer.h"
#include "tests/viewer/PackageBytes.h"
#include "tests/viewer/SoundtrackFixture.h"
#include "tools/standin/SampleLibrary.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>

#include <cmath>

namespace
{

const QJsonArray onPage4 { "100 300 200 340" };

} // namespace

// The chain driven step by step: each timer's firing is called as the timer would, after its interval has
// been checked.
class SoundtrackChainTest : public SoundtrackFixture
{
protected:
    void activate(size_t position) { view->setActiveContentElement(&elements()[position]); }

    // The slice that plays: what it was handed, where it started, how long it lasts, what follows.
    void expectPlaying(const QString& id, double start, int milliseconds)
    {
        ASSERT_NE(viewer->soundtrackAudioPlayer(), nullptr);
        EXPECT_TRUE(viewer->soundtrackAudioPlayer()->isPlaying());
        EXPECT_EQ(view->activeContentElementId(), id);
        EXPECT_EQ(plays->back().data, standin::SampleLibrary::speechRecording());
        EXPECT_DOUBLE_EQ(plays->back().start, start);
        EXPECT_TRUE(plays->back().played);
        ASSERT_NE(viewer->soundtrackStopTimer(), nullptr);
        EXPECT_EQ(viewer->soundtrackStopTimer()->interval(), milliseconds);
        EXPECT_EQ(viewer->soundtrackNextTimer(), nullptr);
    }

    // The slice has ended: the finished element stays outlined during the pause before the next one.
    void endSliceExpectingPause(const QString& finished, int milliseconds)
    {
        viewer->soundtrackStopTimerFired();
        EXPECT_EQ(viewer->soundtrackAudioPlayer(), nullptr);
        EXPECT_TRUE(plays->back().stopped);
        EXPECT_EQ(viewer->soundtrackStopTimer(), nullptr);
        EXPECT_EQ(view->activeContentElementId(), finished);
        ASSERT_NE(viewer->soundtrackNextTimer(), nullptr);
        EXPECT_EQ(viewer->soundtrackNextTimer()->interval(), milliseconds);
    }

    void expectIdle()
    {
        EXPECT_EQ(viewer->soundtrackAudioPlayer(), nullptr);
        EXPECT_EQ(viewer->soundtrackStopTimer(), nullptr);
        EXPECT_EQ(viewer->soundtrackNextTimer(), nullptr);
    }
};

// The stand-in's package: e1 and e2 on page 2, e1 followed without a pause; e3 on page 3; e4 on page 4,
// the last of the index.
TEST_F(SoundtrackChainTest, TheChainPlaysOnWithAndWithoutPausesTurnsThePagesAndEndsWithTheIndex)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(samplePackage()));
    const double first = standin::SampleLibrary::firstPhraseEnd, second = standin::SampleLibrary::secondPhraseEnd;
    viewer->actionAudioButton();
    viewer->gotoPageNumber(2);

    activate(0);
    ASSERT_NO_FATAL_FAILURE(expectPlaying("e1", 0, 1310));
    EXPECT_EQ(viewer->soundtrackNextElement(), &elements()[1]);
    EXPECT_FALSE(viewer->soundtrackDelayBeforeNext());
    EXPECT_EQ(viewer->soundtrackNextPageNumber(), -1);

    ASSERT_NO_FATAL_FAILURE(endSliceExpectingPause("e1", 1));
    viewer->soundtrackNextTimerFired();
    ASSERT_NO_FATAL_FAILURE(expectPlaying("e2", first, 1280));
    EXPECT_EQ(viewer->currentPageNumber(), 2);
    EXPECT_EQ(viewer->soundtrackNextElement(), &elements()[2]);
    EXPECT_TRUE(viewer->soundtrackDelayBeforeNext());
    EXPECT_EQ(viewer->soundtrackNextPageNumber(), 3);

    ASSERT_NO_FATAL_FAILURE(endSliceExpectingPause("e2", 1000));
    EXPECT_EQ(viewer->currentPageNumber(), 2);
    viewer->soundtrackNextTimerFired();
    ASSERT_NO_FATAL_FAILURE(expectPlaying("e3", 0, 1310));
    EXPECT_EQ(viewer->currentPageNumber(), 3);

    ASSERT_NO_FATAL_FAILURE(endSliceExpectingPause("e3", 1000));
    viewer->soundtrackNextTimerFired();
    ASSERT_NO_FATAL_FAILURE(expectPlaying("e4", first, int(std::round((second - first) * 1000))));
    EXPECT_EQ(viewer->currentPageNumber(), 4);
    EXPECT_EQ(viewer->soundtrackNextElement(), nullptr);

    // The last element of the index: the chain ends and its outline goes.
    viewer->soundtrackStopTimerFired();
    expectIdle();
    EXPECT_FALSE(view->hasActiveContentElement());
    EXPECT_EQ(plays->size(), 4u);
}

TEST_F(SoundtrackChainTest, TheChainGoesBackButNeverSkipsAPage)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(packageOf({
        element("a", "3", onPage4),
        element("b", "1", onPage4),
        element("c", "3", onPage4),
        element("d", "1", onPage4),
        element("e", "3", onPage4),
    })));
    // An earlier page follows.
    activate(0);
    EXPECT_EQ(viewer->soundtrackNextElement(), &elements()[1]);
    EXPECT_EQ(viewer->soundtrackNextPageNumber(), 1);
    ASSERT_NO_FATAL_FAILURE(endSliceExpectingPause("a", 1000));
    viewer->soundtrackNextTimerFired();
    EXPECT_EQ(viewer->currentPageNumber(), 1);

    // Two pages on: the chain ends with this element.
    EXPECT_EQ(view->activeContentElementId(), QString("b"));
    EXPECT_EQ(viewer->soundtrackNextElement(), nullptr);
    viewer->soundtrackStopTimerFired();
    expectIdle();
    EXPECT_FALSE(view->hasActiveContentElement());
    EXPECT_EQ(viewer->currentPageNumber(), 1);
}

// Equal elements in the index: the chain goes on from the place of the one that plays.
TEST_F(SoundtrackChainTest, EqualElementsInTheIndexDoNotSendTheChainBack)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(packageOf({
        element("a", "4", onPage4, 0, 0.2),
        element("b", "4", onPage4, 0.2, 0.4),
        element("a", "4", onPage4, 0, 0.2),
        element("c", "4", onPage4, 0.4, 0.6),
    })));
    activate(2);
    EXPECT_EQ(viewer->soundtrackNextElement(), &elements()[3]);
    ASSERT_NO_FATAL_FAILURE(endSliceExpectingPause("a", 1000));
    viewer->soundtrackNextTimerFired();
    ASSERT_NO_FATAL_FAILURE(expectPlaying("c", 0.4, 200));
    EXPECT_EQ(viewer->soundtrackNextElement(), nullptr);
}

// Pressing another element, or the same one again, starts its slice anew; a slice's length of zero or less
// ends it at once.
TEST_F(SoundtrackChainTest, ActivatingAnElementStopsWhatPlaysOrWaitsAndStartsFromItsBeginning)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(packageOf({
        element("a", "4", onPage4, 0.5, 1.5),
        element("b", "4", onPage4, 1.5, 1.0),
        element("c", "4", onPage4, 2.0, 2.0),
    })));
    activate(0);
    activate(0);
    ASSERT_EQ(plays->size(), 2u);
    EXPECT_TRUE((*plays)[0].stopped);
    ASSERT_NO_FATAL_FAILURE(expectPlaying("a", 0.5, 1000));

    ASSERT_NO_FATAL_FAILURE(endSliceExpectingPause("a", 1000));
    activate(1);
    ASSERT_NO_FATAL_FAILURE(expectPlaying("b", 1.5, 0));
    activate(2);
    ASSERT_NO_FATAL_FAILURE(expectPlaying("c", 2.0, 0));
    EXPECT_EQ(plays->size(), 4u);

    view->setActiveContentElement(nullptr);
    expectIdle();
}

// An element whose sound cannot be found plays nothing and waits for nothing; it stays active. Data that no
// player can use leaves the slice silent for its length.
TEST_F(SoundtrackChainTest, BadSoundEntriesPlayNothingAndKeepTheElementActive)
{
    using namespace package_bytes;
    const QByteArray speech = standin::SampleLibrary::speechRecording();
    QJsonObject withoutSound = element("no-sound-id", "4", onPage4);
    withoutSound.remove("soundFileId");
    QJsonObject named = element("unknown-file", "4", onPage4);
    named["soundFileId"] = "nothing";
    QJsonObject negative = element("negative", "4", onPage4);
    negative["soundFileId"] = "minus";
    QJsonObject past = element("past-the-end", "4", onPage4, 0, 0.3);
    past["soundFileId"] = "far";
    const QJsonArray files {
        QJsonObject { { "id", "s1" }, { "offset", headerLength }, { "filesize", speech.size() } },
        QJsonObject { { "id", "minus" }, { "offset", -5 }, { "filesize", 100 } },
        QJsonObject { { "id", "far" }, { "offset", 1 << 30 }, { "filesize", 100 } },
    };
    ASSERT_NO_FATAL_FAILURE(
        openWithPackage(withIndex(indexJson({ withoutSound, named, negative, past }, files), speech)));

    for (size_t position : { 0, 1, 2 }) {
        SCOPED_TRACE(position);
        activate(position);
        EXPECT_EQ(view->activeContentElementId(), elements()[position].id);
        expectIdle();
    }
    EXPECT_TRUE(plays->empty());

    activate(3);
    ASSERT_EQ(plays->size(), 1u);
    EXPECT_TRUE(plays->back().data.isEmpty());
    ASSERT_NE(viewer->soundtrackStopTimer(), nullptr);
    EXPECT_EQ(viewer->soundtrackStopTimer()->interval(), 300);

    // The real player refuses empty data: there is no player, and the slice's time still runs out.
    viewer->setAudioPlayerFactory({});
    activate(3);
    EXPECT_EQ(viewer->soundtrackAudioPlayer(), nullptr);
    ASSERT_NE(viewer->soundtrackStopTimer(), nullptr);
    ASSERT_TRUE(waitFor([this] { return !view->hasActiveContentElement(); }));
    expectIdle();
}

// The chain on its own timers, from a press to its end: short slices, one gapless step, a pause and a page
// turn.
TEST_F(SoundtrackChainTest, OnItsOwnTimersTheChainRunsToItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(packageOf({
        element("a", "4", onPage4, 0, 0.05, 1),
        element("b", "4", onPage4, 0.05, 0.1),
        element("c", "5", onPage4, 0.1, 0.15),
    })));
    viewer->actionAudioButton();
    activate(0);
    ASSERT_TRUE(waitFor([this] { return plays->size() == 3 && !view->hasActiveContentElement(); }));
    expectIdle();
    EXPECT_EQ(viewer->soundtrackNextElement(), nullptr);
    EXPECT_EQ(viewer->currentPageNumber(), 5);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ((*plays)[i].start, 0.05 * double(i));
        EXPECT_TRUE((*plays)[i].played);
        EXPECT_TRUE((*plays)[i].stopped);
    }
}

// Closing the window stops the slice and every timer.
TEST_F(SoundtrackChainTest, ClosingTheWindowStopsThePlayerAndItsTimers)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(samplePackage()));
    activate(0);
    ASSERT_NE(viewer->soundtrackStopTimer(), nullptr);
    viewer->performClose();
    ASSERT_EQ(plays->size(), 1u);
    EXPECT_TRUE(plays->back().stopped);
    // Nothing fires into the closed window.
    QTest::qWait(1500);
    EXPECT_EQ(plays->size(), 1u);
}

// The sound is read from the package on disk when its element starts: a package gone since it loaded plays
// nothing, not even the sound file read for the element before.
TEST_F(SoundtrackChainTest, APackageGoneAfterLoadingPlaysNothing)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(samplePackage()));
    activate(0);
    ASSERT_EQ(plays->size(), 1u);
    ASSERT_TRUE(QFile::remove(soundpackageFile(bokmaal, 1)));
    activate(1);
    EXPECT_EQ(plays->size(), 1u);
    EXPECT_EQ(view->activeContentElementId(), QString("e2"));
    expectIdle();
}
