#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

#include <sys/types.h>

struct mpg123_handle_struct;

namespace platform
{

// MP3 data held in memory, decoded on demand to interleaved signed 16-bit samples at the stream's own rate
// and channel count (libmpg123). Seeking finds its frame without decoding the frames before it.
class Mp3Decoder
{
public:
    // None when not a single frame of the data decodes.
    static std::unique_ptr<Mp3Decoder> open(QByteArray data);
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    const QByteArray& data() const { return m_data; }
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
    bool start();
    static ssize_t readCallback(void* source, void* buffer, size_t length);
    static off_t seekCallback(void* source, off_t offset, int whence);

    QByteArray m_data;
    qint64 m_position = 0;
    mpg123_handle_struct* m_handle = nullptr;
    int m_sampleRate = 0;
    int m_channelCount = 0;
};

} // namespace platform
