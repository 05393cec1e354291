#include "platform/audio/AudioStream.h"
#include "platform/audio/Mp3AudioPlayer.h"
#include "platform/audio/Mp3Decoder.h"
#include "tests/support/SinkMonitor.h"
#include "tests/support/ToneMp3.h"
#include "tests/viewer/SoundtrackFixture.h"
#include "tools/standin/SampleLibrary.h"
#include "tools/standin/SoundtrackPackage.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QJsonObject>
#include <QMediaDevices>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

namespace
{

const QJsonArray onPage4 { "100 300 200 340" };

// One slice as the chain played it on the real player: its seconds, whether it had an audio output, the
// output it played on, and how far the output had played it when the chain stopped it.
struct PlayedSlice {
    double begin = 0;
    double end = 0;
    bool audible = false;
    bool continued = false;
    std::weak_ptr<platform::AudioStream> output;
    double heardAtStop = -1;
};

// The real player, watched from outside.
class WatchedPlayer : public platform::AudioPlayer
{
public:
    WatchedPlayer(std::unique_ptr<platform::Mp3AudioPlayer> player, std::shared_ptr<std::vector<PlayedSlice>> log)
        : m_player(std::move(player))
        , m_log(std::move(log))
        , m_index(m_log->size())
    {
        m_log->emplace_back();
    }

    double currentTime() const override { return m_player->currentTime(); }
    void setCurrentTime(double seconds) override
    {
        slice().begin = seconds;
        m_player->setCurrentTime(seconds);
    }
    void setEndTime(double seconds) override
    {
        slice().end = seconds;
        m_player->setEndTime(seconds);
    }
    void play() override
    {
        m_player->play();
        started(false);
    }
    void playContinuing(const std::shared_ptr<platform::AudioStream>& output) override
    {
        m_player->playContinuing(output);
        started(true);
    }
    void stop() override
    {
        slice().heardAtStop = m_player->currentTime();
        m_player->stop();
    }
    bool isPlaying() const override { return m_player->isPlaying(); }
    void setFollowingSlices(std::function<std::optional<platform::AudioSlice>()> next) override
    {
        m_player->setFollowingSlices(std::move(next));
    }
    std::shared_ptr<platform::AudioStream> output() const override { return m_player->output(); }

private:
    PlayedSlice& slice() { return (*m_log)[m_index]; }
    void started(bool continued)
    {
        slice().audible = m_player->hasAudioOutput();
        slice().continued = continued;
        slice().output = m_player->output();
    }

    std::unique_ptr<platform::Mp3AudioPlayer> m_player;
    std::shared_ptr<std::vector<PlayedSlice>> m_log;
    size_t m_index;
};

bool sameOutput(const std::weak_ptr<platform::AudioStream>& a, const std::weak_ptr<platform::AudioStream>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

// The sound in a recording: from its first loud sample to its last, and the longest silence in between (no
// sample louder than a twentieth of the tones').
struct HeardSound {
    qint64 first = -1;
    qint64 last = -1;
    qint64 longestSilence = 0;
};

HeardSound heardSound(const std::vector<qint16>& samples)
{
    HeardSound heard;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < 600)
            continue;
        if (heard.first < 0)
            heard.first = qint64(i);
        else
            heard.longestSilence = std::max(heard.longestSilence, qint64(i) - heard.last - 1);
        heard.last = qint64(i);
    }
    return heard;
}

} // namespace

// The chain on the real player and a real audio output: a null sink with no one recording from it, which
// runs in large blocks and is slow to schedule a stream that has just been opened.
class SoundtrackOutputTest : public SoundtrackFixture
{
protected:
    void useRealPlayers()
    {
        viewer->setAudioPlayerFactory([log = played](const QByteArray& data) -> std::unique_ptr<platform::AudioPlayer> {
            std::unique_ptr<platform::Mp3AudioPlayer> player = platform::Mp3AudioPlayer::fromData(data);
            if (!player)
                return nullptr;
            return std::make_unique<WatchedPlayer>(std::move(player), log);
        });
    }

    std::shared_ptr<std::vector<PlayedSlice>> played = std::make_shared<std::vector<PlayedSlice>>();
};

// Each slice ends when the output has played its last frame, and the slices that follow without a pause play
// on the output the first one opened, which closes when the chain ends.
TEST_F(SoundtrackOutputTest, AGaplessChainPlaysEverySliceWholeOnOneOutput)
{
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull())
        << "no audio output: run the tests through scripts/with-pulse-null.sh";
    ASSERT_NO_FATAL_FAILURE(openWithPackage(packageOf({
        element("a", "4", onPage4, 0.0, 0.8, 1),
        element("b", "4", onPage4, 0.8, 1.6, 1),
        element("c", "4", onPage4, 1.6, 2.4),
    })));
    useRealPlayers();
    const int rate = platform::Mp3Decoder::open(standin::SampleLibrary::speechRecording())->sampleRate();
    viewer->actionAudioButton();
    view->setActiveContentElement(&elements()[0]);
    ASSERT_TRUE(waitFor([this] { return !view->hasActiveContentElement(); }));

    ASSERT_EQ(played->size(), 3u);
    for (size_t i = 0; i < played->size(); ++i) {
        SCOPED_TRACE(i);
        const PlayedSlice& slice = (*played)[i];
        EXPECT_DOUBLE_EQ(slice.begin, 0.8 * double(i));
        EXPECT_TRUE(slice.audible);
        EXPECT_EQ(slice.continued, i > 0);
        EXPECT_TRUE(sameOutput(slice.output, played->front().output));
        // The whole slice, to its last frame, had been played.
        EXPECT_NEAR(slice.heardAtStop, slice.end, 1.0 / rate);
    }
    EXPECT_TRUE(played->front().output.expired());
}

// The first element of a chain plays on an output opened while the audio menu waited for a press, so that its
// sound does not wait for a sound server to connect a new output; the rest follow on it.
TEST_F(SoundtrackOutputTest, AChainStartsOnAnOutputOpenedBeforeThePress)
{
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull())
        << "no audio output: run the tests through scripts/with-pulse-null.sh";
    ASSERT_NO_FATAL_FAILURE(openWithPackage(packageOf({
        element("a", "4", onPage4, 0.0, 0.3, 1),
        element("b", "4", onPage4, 0.3, 0.6),
    })));
    useRealPlayers();
    viewer->actionAudioButton();
    QCoreApplication::processEvents();
    view->setActiveContentElement(&elements()[0]);
    ASSERT_TRUE(waitFor([this] { return !view->hasActiveContentElement(); }));

    ASSERT_EQ(played->size(), 2u);
    for (const PlayedSlice& slice : *played) {
        EXPECT_TRUE(slice.continued);
        EXPECT_TRUE(slice.audible);
        EXPECT_TRUE(sameOutput(slice.output, played->front().output));
    }
}

// A chain whose slices come from sounds of two sample rates (44.1 and 22.05 kHz) is heard as one sound, with no
// silence where the rate changes, each slice whole. What reaches the sink is recorded from its monitor.
TEST_F(SoundtrackOutputTest, AChainOfSoundsOfTwoRatesIsHeardWithoutAGap)
{
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull())
        << "no audio output: run the tests through scripts/with-pulse-null.sh";
    constexpr int rate = 44100;
    SinkMonitor monitor(rate, 1);
    ASSERT_TRUE(monitor.start()) << "parec could not record nullsink.monitor";
    const std::vector<QRectF> box { QRectF(100, 300, 100, 40) };
    const QByteArray package = standin::SoundtrackPackage::build(
        {
            { "a", 4, box, "high", 0.0, 0.6, true },
            { "b", 4, box, "low", 0.0, 0.6, true },
            { "c", 4, box, "high", 0.6, 1.2, false },
        },
        { { "high", toneMp3(rate, { 500, 1300 }, 0.6) }, { "low", toneMp3(rate / 2, { 800 }, 0.6) } });
    ASSERT_NO_FATAL_FAILURE(openWithPackage(package));
    useRealPlayers();
    viewer->actionAudioButton();
    view->setActiveContentElement(&elements()[0]);
    ASSERT_TRUE(waitFor([this] { return !view->hasActiveContentElement(); }));
    ASSERT_TRUE(monitor.stop());

    ASSERT_EQ(played->size(), 3u);
    const HeardSound heard = heardSound(monitor.samples());
    ASSERT_GE(heard.first, 0) << "nothing reached the sink";
    EXPECT_LE(heard.longestSilence, rate * 2 / 1000);
    EXPECT_NEAR(double(heard.last - heard.first) / rate, 1.8, 0.005);
}

// A pause closes the output: the element after it plays on another, opened during the pause. A stop closes
// the output at once.
TEST_F(SoundtrackOutputTest, APauseAndAStopCloseTheOutput)
{
    ASSERT_NO_FATAL_FAILURE(openWithPackage(packageOf({
        element("a", "4", onPage4, 0.0, 0.3, 1),
        element("b", "4", onPage4, 0.3, 0.6),
        // Far past the end of the sound: silent, but it goes on until it is stopped.
        element("c", "4", onPage4, 0.6, 600),
    })));
    useRealPlayers();
    viewer->actionAudioButton();
    view->setActiveContentElement(&elements()[0]);
    ASSERT_TRUE(waitFor([this] { return played->size() == 3; }));
    EXPECT_EQ(view->activeContentElementId(), QString("c"));

    const PlayedSlice &a = (*played)[0], &b = (*played)[1], &c = (*played)[2];
    EXPECT_TRUE(b.continued);
    EXPECT_TRUE(sameOutput(a.output, b.output));
    EXPECT_TRUE(a.output.expired());
    EXPECT_TRUE(c.continued);
    EXPECT_FALSE(sameOutput(c.output, a.output));
    EXPECT_TRUE(c.audible);
    ASSERT_FALSE(c.output.expired());

    viewer->audioMenuStopButton()->click();
    EXPECT_TRUE(c.output.expired());
    EXPECT_FALSE(view->hasActiveContentElement());
}
