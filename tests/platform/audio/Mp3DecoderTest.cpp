#include "platform/audio/Mp3Decoder.h"
#include "tools/standin/SampleLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

QByteArray decodeAll(platform::Mp3Decoder& decoder)
{
    QByteArray samples;
    char buffer[4096];
    while (const qint64 count = decoder.read(buffer, sizeof buffer))
        samples.append(buffer, count);
    return samples;
}

// The share of the sound's power that lies between these frequencies, summed over bins 50 Hz apart in
// windows of 4096 frames of the first channel.
double powerShare(const QByteArray& samples, int channels, int rate, double from, double to)
{
    const auto* values = reinterpret_cast<const qint16*>(samples.constData());
    const qint64 frames = samples.size() / 2 / channels;
    constexpr qint64 window = 4096;
    double inBand = 0;
    double all = 0;
    for (qint64 start = 0; start + window <= frames; start += window)
        for (double frequency = 50; frequency < rate / 2.0; frequency += 50) {
            double re = 0;
            double im = 0;
            for (qint64 i = 0; i < window; ++i) {
                const double value = values[(start + i) * channels];
                re += value * std::cos(2 * M_PI * frequency * double(i) / rate);
                im += value * std::sin(2 * M_PI * frequency * double(i) / rate);
            }
            const double power = re * re + im * im;
            all += power;
            if (frequency >= from && frequency < to)
                inBand += power;
        }
    return inBand / all;
}

} // namespace

TEST(Mp3Decoder, DecodesTheRecordedSpeechAtItsOwnRateAndLength)
{
    const std::unique_ptr<platform::Mp3Decoder> decoder
        = platform::Mp3Decoder::open(standin::SampleLibrary::speechRecording());
    ASSERT_NE(decoder, nullptr);
    EXPECT_GT(decoder->sampleRate(), 0);
    EXPECT_GE(decoder->channelCount(), 1);
    const qint64 frameBytes = 2 * decoder->channelCount();
    const QByteArray samples = decodeAll(*decoder);
    EXPECT_EQ(samples.size() % frameBytes, 0);
    const double decodedSeconds = double(samples.size() / frameBytes) / decoder->sampleRate();
    // Both phrases: the second ends where the soundtrack says.
    EXPECT_GT(decodedSeconds, standin::SampleLibrary::secondPhraseEnd);
    EXPECT_NEAR(decoder->duration(), decodedSeconds, 0.05);
    // Not silence.
    const auto* values = reinterpret_cast<const qint16*>(samples.constData());
    int loud = 0;
    for (qint64 i = 0; i < samples.size() / 2; ++i)
        loud += std::abs(values[i]) > 1000;
    EXPECT_GT(loud, 100);
}

// A seek lands on the frame that a decode from the start reaches at that second.
TEST(Mp3Decoder, ASeekStartsAtTheSampleOfThatSecond)
{
    const QByteArray mp3 = standin::SampleLibrary::speechRecording();
    const std::unique_ptr<platform::Mp3Decoder> whole = platform::Mp3Decoder::open(mp3);
    ASSERT_NE(whole, nullptr);
    const QByteArray all = decodeAll(*whole);
    const qint64 frameBytes = 2 * whole->channelCount();

    for (double seconds : { 0.0, 0.5, standin::SampleLibrary::firstPhraseEnd, 2.0 }) {
        SCOPED_TRACE(seconds);
        const std::unique_ptr<platform::Mp3Decoder> decoder = platform::Mp3Decoder::open(mp3);
        const qint64 frame = qint64(seconds * decoder->sampleRate());
        ASSERT_TRUE(decoder->seekToFrame(frame));
        const QByteArray rest = decodeAll(*decoder);
        const qint64 start = frame * frameBytes;
        ASSERT_EQ(rest.size(), all.size() - start);
        // The decoder's filters start afresh at the seek: a sample may differ by its last bit, never more.
        const auto* afterSeek = reinterpret_cast<const qint16*>(rest.constData());
        const auto* fromStart = reinterpret_cast<const qint16*>(all.constData() + start);
        int largestDifference = 0;
        for (qint64 i = 0; i < rest.size() / 2; ++i)
            largestDifference = std::max(largestDifference, std::abs(afterSeek[i] - fromStart[i]));
        EXPECT_LE(largestDifference, 1);
    }
    const std::unique_ptr<platform::Mp3Decoder> decoder = platform::Mp3Decoder::open(mp3);
    decoder->seekToFrame(qint64(3600) * decoder->sampleRate());
    char buffer[1024];
    EXPECT_EQ(decoder->read(buffer, sizeof buffer), 0);
}

// Decoded at another rate and channel count, the sound keeps its length, its mono channel is in both, and the
// conversion adds next to nothing above the sound's own highest frequency (8 kHz at 16 kHz), where repeating
// and dropping samples (libmpg123's own resampling) puts mirror images of it: 2 % of the power there.
TEST(Mp3Decoder, DecodesAtTheRateAndChannelCountAskedFor)
{
    const QByteArray mp3 = standin::SampleLibrary::speechRecording();
    const std::unique_ptr<platform::Mp3Decoder> own = platform::Mp3Decoder::open(mp3);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->channelCount(), 1);
    const qint64 ownFrames = decodeAll(*own).size() / 2;

    const std::unique_ptr<platform::Mp3Decoder> decoder = platform::Mp3Decoder::open(mp3, 44100, 2);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->sampleRate(), 44100);
    EXPECT_EQ(decoder->channelCount(), 2);
    EXPECT_DOUBLE_EQ(decoder->duration(), own->duration());
    const QByteArray samples = decodeAll(*decoder);
    const qint64 frames = samples.size() / 4;
    EXPECT_NEAR(double(frames), double(ownFrames) * 44100 / own->sampleRate(), 1.0);
    const auto* values = reinterpret_cast<const qint16*>(samples.constData());
    qint64 unequal = 0;
    for (qint64 i = 0; i < frames; ++i)
        unequal += values[2 * i] != values[2 * i + 1];
    EXPECT_EQ(unequal, 0);
    EXPECT_LT(powerShare(samples, 2, 44100, own->sampleRate() / 2.0 + 500, 22050), 1e-3);
}

// A seek at another rate than the sound's lands on the frame that a conversion from the start reaches at
// that second: for rates in a ratio of small numbers (16 to 44.1 kHz) and for exactly twice the rate.
TEST(Mp3Decoder, ASeekAtAnotherRateStartsAtTheSampleOfThatSecond)
{
    const QByteArray mp3 = standin::SampleLibrary::speechRecording();
    for (int rate : { 44100, 32000 }) {
        SCOPED_TRACE(rate);
        const std::unique_ptr<platform::Mp3Decoder> whole = platform::Mp3Decoder::open(mp3, rate, 1);
        ASSERT_NE(whole, nullptr);
        const QByteArray all = decodeAll(*whole);
        for (double seconds : { 0.25, standin::SampleLibrary::firstPhraseEnd, 2.0 }) {
            SCOPED_TRACE(seconds);
            const std::unique_ptr<platform::Mp3Decoder> decoder = platform::Mp3Decoder::open(mp3, rate, 1);
            const qint64 frame = std::llround(seconds * rate);
            ASSERT_TRUE(decoder->seekToFrame(frame));
            const QByteArray rest = decodeAll(*decoder);
            ASSERT_EQ(rest.size(), all.size() - frame * 2);
            const auto* afterSeek = reinterpret_cast<const qint16*>(rest.constData());
            const auto* fromStart = reinterpret_cast<const qint16*>(all.constData() + frame * 2);
            int largestDifference = 0;
            for (qint64 i = 0; i < rest.size() / 2; ++i)
                largestDifference = std::max(largestDifference, std::abs(afterSeek[i] - fromStart[i]));
            EXPECT_LE(largestDifference, 2);
        }
    }
}

TEST(Mp3Decoder, DataWithoutAFrameThatDecodesOpensNothing)
{
    const QByteArray mp3 = standin::SampleLibrary::speechRecording();
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray(4096, '\0'),
        QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10),
        QByteArray("not a sound at all, only some text that is long enough to be searched for frames"),
        mp3.left(3),
    };
    for (const QByteArray& data : cases) {
        SCOPED_TRACE(data.left(16).toHex().toStdString());
        EXPECT_EQ(platform::Mp3Decoder::open(data), nullptr);
    }
}
