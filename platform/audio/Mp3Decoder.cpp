#include "platform/audio/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform
{

namespace
{

    constexpr int bytesPerSample = 2;

    bool libraryReady()
    {
        // Versions before 1.27 need this once per process; later ones do nothing here.
        static const bool ready = mpg123_init() == MPG123_OK;
        return ready;
    }

} // namespace

Mp3Decoder::Mp3Decoder(QByteArray data)
    : m_data(std::move(data))
{
}

Mp3Decoder::~Mp3Decoder()
{
    if (m_handle) {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
    }
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(QByteArray data)
{
    if (data.isEmpty() || !libraryReady())
        return nullptr;
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(std::move(data)));
    if (!decoder->start())
        return nullptr;
    return decoder;
}

bool Mp3Decoder::start()
{
    int error = MPG123_OK;
    m_handle = mpg123_new(nullptr, &error);
    if (!m_handle)
        return false;
    // Nothing of a broken stream is printed; every sample rate of the format is taken as it is, in 16 bits.
    mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(m_handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(m_handle, readCallback, seekCallback, nullptr) != MPG123_OK
        || mpg123_open_handle(m_handle, this) != MPG123_OK)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
        return false;
    m_sampleRate = int(rate);
    m_channelCount = channels;
    // Data that only looks like the start of a stream gives no sound: one frame must decode.
    unsigned char* audio = nullptr;
    size_t decoded = 0;
    off_t frame = 0;
    int result = mpg123_decode_frame(m_handle, &frame, &audio, &decoded);
    if (result == MPG123_NEW_FORMAT)
        result = mpg123_decode_frame(m_handle, &frame, &audio, &decoded);
    if (result != MPG123_OK || decoded == 0)
        return false;
    return mpg123_seek(m_handle, 0, SEEK_SET) >= 0;
}

double Mp3Decoder::duration() const
{
    const off_t samples = mpg123_length(m_handle);
    return samples > 0 ? double(samples) / m_sampleRate : 0.0;
}

bool Mp3Decoder::seekToFrame(qint64 frame)
{
    // Past the end the stream simply has nothing more to give.
    return mpg123_seek(m_handle, off_t(std::max<qint64>(frame, 0)), SEEK_SET) >= 0;
}

qint64 Mp3Decoder::read(char* buffer, qint64 maxBytes)
{
    const qint64 frameBytes = qint64(bytesPerSample) * m_channelCount;
    const size_t wanted = size_t(maxBytes - maxBytes % frameBytes);
    size_t done = 0;
    while (wanted > 0) {
        const int result = mpg123_read(m_handle, reinterpret_cast<unsigned char*>(buffer), wanted, &done);
        if (done > 0 || result != MPG123_NEW_FORMAT)
            break;
        // A change of format in the middle of the stream would play at the wrong speed: the sound ends.
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        mpg123_getformat(m_handle, &rate, &channels, &encoding);
        if (rate != m_sampleRate || channels != m_channelCount)
            return 0;
    }
    return qint64(done);
}

ssize_t Mp3Decoder::readCallback(void* source, void* buffer, size_t length)
{
    auto* decoder = static_cast<Mp3Decoder*>(source);
    const qint64 available = decoder->m_data.size() - decoder->m_position;
    const qint64 count = std::min<qint64>(qint64(length), std::max<qint64>(available, 0));
    if (count > 0)
        std::memcpy(buffer, decoder->m_data.constData() + decoder->m_position, size_t(count));
    decoder->m_position += count;
    return ssize_t(count);
}

off_t Mp3Decoder::seekCallback(void* source, off_t offset, int whence)
{
    auto* decoder = static_cast<Mp3Decoder*>(source);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = decoder->m_position;
    else if (whence == SEEK_END)
        base = decoder->m_data.size();
    else if (whence != SEEK_SET)
        return -1;
    const qint64 target = base + qint64(offset);
    if (target < 0 || target > decoder->m_data.size())
        return -1;
    decoder->m_position = target;
    return off_t(target);
}

} // namespace platform
