#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <vector>

#include <sys/types.h>

struct mpg123_handle_struct;

namespace platform
{

class SampleRateConverter;

// MP3 data held in memory, decoded on demand to interleaved signed 16-bit samples (libmpg123): at its own rate
// and channel count, or at those of the stream it goes to, converted as it is decoded (libsyn123), so that
// sound of another rate joins that stream without a new output. Seeking finds its frame without decoding the
// frames before it.
class Mp3Decoder
{
public:
    // None when not a single frame of the data decodes.
    static std::unique_ptr<Mp3Decoder> open(QByteArray data);
    // At this rate and channel count (one or two) whatever the data's own; none also when they cannot be had.
    static std::unique_ptr<Mp3Decoder> open(QByteArray data, int sampleRate, int channelCount);
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    const QByteArray& data() const { return m_data; }
    // Of the samples read.
    int sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channelCount; }
    // Seconds of sound in the data, as far as it can be told without decoding it all.
    double duration() const;
    // The next frame read (one sample of each channel) is that one, counted from the start of the sound;
    // past the end nothing more is read. False when the data cannot be searched.
    bool seekToFrame(qint64 frame);
    // Decodes up to maxBytes (whole samples of all channels); 0 at the end of the data or on an error.
    qint64 read(char* buffer, qint64 maxBytes);

private:
    explicit Mp3Decoder(QByteArray data);
    bool start(int sampleRate, int channelCount);
    // Frames at the data's own rate.
    qint64 readDecoded(char* buffer, qint64 maxBytes);
    qint64 readConverted(char* buffer, qint64 maxBytes);
    static ssize_t readCallback(void* source, void* buffer, size_t length);
    static off_t seekCallback(void* source, off_t offset, int whence);

    QByteArray m_data;
    qint64 m_position = 0;
    mpg123_handle_struct* m_handle = nullptr;
    int m_decodedRate = 0;
    int m_sampleRate = 0;
    int m_channelCount = 0;
    // Only where the data's rate is not the one asked for.
    std::unique_ptr<SampleRateConverter> m_converter;
    std::vector<qint16> m_decoded;
    std::vector<qint16> m_converted;
    // Converted frames already read, or to be passed over after a seek.
    qint64 m_convertedRead = 0;
    qint64 m_toSkip = 0;
};

} // namespace platform
