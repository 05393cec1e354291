#include "platform/audio/Mp3Decoder.h"
#include "tools/standin/SampleLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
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
