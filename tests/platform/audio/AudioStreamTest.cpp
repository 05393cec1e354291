#include "platform/audio/AudioStream.h"
#include "platform/audio/Mp3Decoder.h"
#include "tools/standin/SampleLibrary.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace

// Slices follow each other frame for frame, each exactly its length: also one that reaches past the end of
// its sound, silent for the rest. The slices that follow are asked for as the stream needs them.
TEST(AudioStream, SlicesFollowEachOtherWithExactlyTheirFrames)
{
    const Speech speech;
    platform::AudioStream stream(speech.rate, speech.channels);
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

    const qint64 lengths[] = { speech.frames(0.4), speech.frames(1.31 - 0.4), speech.frames(0.8) };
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
