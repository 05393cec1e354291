#include "platform/audio/AudioStream.h"
#include "platform/audio/Mp3Decoder.h"
#include "tests/support/SinkMonitor.h"
#include "tools/standin/SampleLibrary.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace
{

struct Speech {
    QByteArray mp3 = standin::SampleLibrary::speechRecording();
    int rate = platform::Mp3Decoder::open(mp3)->sampleRate();
    int channels = platform::Mp3Decoder::open(mp3)->channelCount();

    platform::AudioSlice slice(double begin, double end) const { return platform::AudioSlice { mp3, begin, end }; }
    qint64 frames(double seconds) const { return std::llround(seconds * rate); }
};

// The frames of the slices one after another, as a decoder of the data gives them at that rate and channel
// count: a slice that reaches past the end of the sound goes on in silence.
std::vector<qint16> decodedSlices(
    const QByteArray& mp3, const std::vector<std::pair<double, double>>& slices, int rate, int channels)
{
    std::vector<qint16> samples;
    for (const auto& [begin, end] : slices) {
        const std::unique_ptr<platform::Mp3Decoder> decoder = platform::Mp3Decoder::open(mp3, rate, channels);
        const qint64 first = std::llround(begin * rate);
        decoder->seekToFrame(first);
        std::vector<qint16> slice(size_t(std::llround((end - begin) * rate) * channels), 0);
        qint64 done = 0;
        const qint64 bytes = qint64(slice.size()) * 2;
        while (done < bytes) {
            const qint64 read = decoder->read(reinterpret_cast<char*>(slice.data()) + done, bytes - done);
            if (read == 0)
                break;
            done += read;
        }
        samples.insert(samples.end(), slice.begin(), slice.end());
    }
    return samples;
}

// Where the expected sound begins in the recording: its first loud samples found there, sample for sample.
std::optional<size_t> findInRecording(const std::vector<qint16>& recorded, const std::vector<qint16>& expected)
{
    const auto loud
        = std::find_if(expected.begin(), expected.end(), [](qint16 value) { return std::abs(value) > 2000; });
    if (loud == expected.end())
        return std::nullopt;
    const size_t at = size_t(loud - expected.begin());
    const size_t span = std::min<size_t>(256, expected.size() - at);
    for (size_t start = 0; start + at + span <= recorded.size(); ++start) {
        bool same = true;
        for (size_t i = 0; i < span && same; ++i)
            same = std::abs(recorded[start + at + i] - expected[at + i]) <= 2;
        if (same)
            return start;
    }
    return std::nullopt;
}

// A device that takes at most a few hundred bytes at a time, and nothing at every third offer, keeping what it
// took.
class StingyDevice : public QIODevice
{
public:
    StingyDevice() { open(QIODevice::WriteOnly); }
    QByteArray taken;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (++m_offers % 3 == 0)
            return 0;
        const qint64 part = std::min<qint64>(size, 300);
        taken.append(data, part);
        return part;
    }

private:
    int m_offers = 0;
};

} // namespace

// Slices follow each other frame for frame, each exactly its length: also one that reaches past the end of
// its sound, silent for the rest. The slices that follow are asked for as the stream needs them. What reaches
// the sound server's sink is the decoded sound of each slice, sample for sample, one after the other. The
// stream runs at the sink's own rate, so that the server passes the samples on unchanged and the recording
// of its monitor can be compared with them.
TEST(AudioStream, SlicesFollowEachOtherWithExactlyTheirFrames)
{
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull())
        << "no audio output: run the tests through scripts/with-pulse-null.sh";
    const Speech speech;
    const QAudioFormat sinkFormat = QMediaDevices::defaultAudioOutput().preferredFormat();
    const int rate = sinkFormat.sampleRate();
    const int channels = std::min(sinkFormat.channelCount(), 2);
    SinkMonitor monitor(rate, channels);
    ASSERT_TRUE(monitor.start()) << "parec could not record nullsink.monitor";

    platform::AudioStream stream(rate, channels);
    const std::vector<std::pair<double, double>> slices { { 0.0, 0.4 }, { 0.4, 1.31 }, { 2.2, 3.0 } };
    std::vector<platform::AudioSlice> following { speech.slice(0.4, 1.31), speech.slice(2.2, 3.0) };
    int asked = 0;
    stream.setFollowingSlices([&]() -> std::optional<platform::AudioSlice> {
        ++asked;
        if (following.empty())
            return std::nullopt;
        const platform::AudioSlice next = following.front();
        following.erase(following.begin());
        return next;
    });
    ASSERT_TRUE(stream.append(speech.slice(0.0, 0.4)));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return stream.sliceEnd(2) && stream.framesPlayed() > *stream.sliceEnd(2); }, 20000));
    ASSERT_TRUE(monitor.stop());

    const qint64 lengths[] = { std::llround(0.4 * rate), std::llround((1.31 - 0.4) * rate), std::llround(0.8 * rate) };
    // After whatever lead-in the output starts with.
    ASSERT_TRUE(stream.sliceStart(0));
    qint64 start = *stream.sliceStart(0);
    for (qint64 number = 0; number < 3; ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(stream.sliceStart(number), start);
        EXPECT_EQ(stream.sliceEnd(number), start + lengths[number]);
        start += lengths[number];
    }
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(stream.sliceStart(3), std::nullopt);

    const std::vector<qint16> expected = decodedSlices(speech.mp3, slices, rate, channels);
    const std::optional<size_t> found = findInRecording(monitor.samples(), expected);
    ASSERT_TRUE(found) << "the first slice's sound never reached the sink";
    ASSERT_GE(monitor.samples().size(), *found + expected.size());
    size_t offSamples = 0;
    size_t firstOff = expected.size();
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::abs(monitor.samples()[*found + i] - expected[i]) > 2) {
            ++offSamples;
            firstOff = std::min(firstOff, i);
        }
    EXPECT_EQ(offSamples, 0u) << "first differing frame " << firstOff / size_t(channels) << " of "
                              << expected.size() / size_t(channels);
}

// A slice whose sound has another rate and channel count than the stream is decoded at the stream's: the
// stream goes on without another output. Data that decodes to nothing is not queued.
TEST(AudioStream, SoundOfAnotherFormatIsConvertedAndNoSoundIsNotQueued)
{
    const Speech speech;
    const int rate = speech.rate == 44100 ? 48000 : 44100;
    platform::AudioStream stream(rate, 2);
    std::optional<platform::AudioSlice> following = speech.slice(0.5, 0.7);
    stream.setFollowingSlices([&] { return std::exchange(following, std::nullopt); });
    ASSERT_TRUE(stream.append(speech.slice(0.0, 0.2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.sliceEnd(1).has_value(); }, 10000));
    EXPECT_EQ(*stream.sliceEnd(0) - *stream.sliceStart(0), std::llround(0.2 * rate));
    EXPECT_EQ(stream.sliceStart(1), stream.sliceEnd(0));
    EXPECT_EQ(*stream.sliceEnd(1) - *stream.sliceStart(1), std::llround(0.2 * rate));

    platform::AudioStream same(speech.rate, speech.channels);
    EXPECT_FALSE(same.append(platform::AudioSlice { QByteArray(4096, 'x'), 0.0, 0.2 }));
    EXPECT_EQ(same.sliceStart(0), std::nullopt);
}

// A player takes up the slice queued for it, once, in the order they were queued.
TEST(AudioStream, EachQueuedSliceIsTakenOnce)
{
    const Speech speech;
    platform::AudioStream stream(speech.rate, speech.channels);
    ASSERT_TRUE(stream.append(speech.slice(0.0, 0.2)));
    ASSERT_TRUE(stream.append(speech.slice(0.0, 0.2)));
    EXPECT_EQ(stream.takeSlice(speech.slice(0.0, 0.2)), 0);
    EXPECT_EQ(stream.takeSlice(speech.slice(0.0, 0.2)), 1);
    EXPECT_EQ(stream.takeSlice(speech.slice(0.0, 0.2)), std::nullopt);
    EXPECT_EQ(stream.takeSlice(speech.slice(0.0, 0.3)), std::nullopt);
}

// What a device refuses is offered again, so that it gets every frame in its place, and the stream's time
// counts only what the device has taken. The output here takes all it is given (Qt 6.4's PulseAudio output),
// so a device of the test's stands in for one that takes less.
TEST(AudioStream, FramesTheDeviceRefusesAreOfferedAgainAndDoNotCount)
{
    const Speech speech;
    StingyDevice device;
    platform::AudioStream stream(speech.rate, speech.channels, &device);
    const std::vector<std::pair<double, double>> slices { { 0.3, 0.9 }, { 1.4, 2.0 } };
    ASSERT_TRUE(stream.append(speech.slice(0.3, 0.9)));
    ASSERT_TRUE(stream.append(speech.slice(1.4, 2.0)));
    qint64 mostPlayedAhead = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const qint64 played = stream.framesPlayed();
            mostPlayedAhead = std::max(mostPlayedAhead, played - device.taken.size() / 2 / speech.channels);
            return stream.sliceEnd(1) && played >= *stream.sliceEnd(1);
        },
        10000));
    EXPECT_LE(mostPlayedAhead, 0);

    const std::vector<qint16> expected = decodedSlices(speech.mp3, slices, speech.rate, speech.channels);
    ASSERT_GE(size_t(device.taken.size() / 2), expected.size());
    const auto* taken = reinterpret_cast<const qint16*>(device.taken.constData());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), taken));
}

// An output opened ahead of its sound, its server's last report of it long past: the stream's time does not
// run ahead of the time since the sound was given to it, and then runs to the end of the slice.
TEST(AudioStream, TimeWaitsForTheOutputToPlay)
{
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull())
        << "no audio output: run the tests through scripts/with-pulse-null.sh";
    const Speech speech;
    platform::AudioStream stream(speech.rate, speech.channels);
    QTest::qWait(1500);
    QElapsedTimer given;
    given.start();
    ASSERT_TRUE(stream.append(speech.slice(0.0, 0.5)));
    qint64 mostAhead = std::numeric_limits<qint64>::min();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const qint64 played = stream.framesPlayed();
            mostAhead = std::max(mostAhead, played - given.nsecsElapsed() * speech.rate / 1'000'000'000);
            return stream.sliceEnd(0) && played >= *stream.sliceEnd(0);
        },
        10000));
    EXPECT_LE(mostAhead, 0);
}
