#include "platform/audio/Mp3Decoder.h"

#include "platform/audio/SampleRateConverter.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform
{

namespace
{

    constexpr int bytesPerSample = 2;
    // Frames decoded at a time for conversion: about one MP3 frame's worth.
    constexpr qint64 convertFrames = 1152;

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
    return open(std::move(data), 0, 0);
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(QByteArray data, int sampleRate, int channelCount)
{
    if (data.isEmpty() || sampleRate < 0 || channelCount < 0 || channelCount > 2 || !libraryReady())
        return nullptr;
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(std::move(data)));
    if (!decoder->start(sampleRate, channelCount))
        return nullptr;
    return decoder;
}

// A rate or channel count of 0: the data's own.
bool Mp3Decoder::start(int sampleRate, int channelCount)
{
    int error = MPG123_OK;
    m_handle = mpg123_new(nullptr, &error);
    if (!m_handle)
        return false;
    // Nothing of a broken stream is printed; every sample rate of the format is taken as it is, in 16 bits, with
    // the channels asked for (mixed or doubled). Another rate is converted here: the library's own resampling
    // drops and repeats samples.
    mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(m_handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    int allowedChannels = MPG123_MONO | MPG123_STEREO;
    if (channelCount > 0)
        allowedChannels = channelCount == 1 ? MPG123_MONO : MPG123_STEREO;
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(m_handle, rates[i], allowedChannels, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(m_handle, readCallback, seekCallback, nullptr) != MPG123_OK
        || mpg123_open_handle(m_handle, this) != MPG123_OK)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
        return false;
    m_decodedRate = int(rate);
    m_channelCount = channels;
    m_sampleRate = sampleRate > 0 ? sampleRate : m_decodedRate;
    if (m_sampleRate != m_decodedRate) {
        m_converter = SampleRateConverter::create(m_decodedRate, m_sampleRate, m_channelCount);
        if (!m_converter)
            return false;
    }
    // Data that only looks like the start of a stream gives no sound: one frame must decode.
    unsigned char* audio = nullptr;
    size_t decoded = 0;
    off_t frame = 0;
    int result = mpg123_decode_frame(m_handle, &frame, &audio, &decoded);
    if (result == MPG123_NEW_FORMAT)
        result = mpg123_decode_frame(m_handle, &frame, &audio, &decoded);
    if (result != MPG123_OK || decoded == 0)
        return false;
    return seekToFrame(0);
}

double Mp3Decoder::duration() const
{
    const off_t samples = mpg123_length(m_handle);
    return samples > 0 ? double(samples) / m_decodedRate : 0.0;
}

bool Mp3Decoder::seekToFrame(qint64 frame)
{
    frame = std::max<qint64>(frame, 0);
    if (!m_converter) {
        // Past the end the stream simply has nothing more to give.
        return mpg123_seek(m_handle, off_t(frame), SEEK_SET) >= 0;
    }
    // Conversion starts afresh where both rates meet, early enough for its filters to settle before the frame,
    // and what it gives before the frame is passed over.
    const qint64 inputStep = m_converter->inputStep();
    const qint64 settlingSteps = (m_converter->settlingFrames() + inputStep - 1) / inputStep;
    const qint64 fromStep = std::max<qint64>(frame / m_converter->outputStep() - settlingSteps, 0);
    m_converter->restart();
    m_converted.clear();
    m_convertedRead = 0;
    m_toSkip = frame - fromStep * m_converter->outputStep();
    return mpg123_seek(m_handle, off_t(fromStep * inputStep), SEEK_SET) >= 0;
}

qint64 Mp3Decoder::read(char* buffer, qint64 maxBytes)
{
    return m_converter ? readConverted(buffer, maxBytes) : readDecoded(buffer, maxBytes);
}

qint64 Mp3Decoder::readConverted(char* buffer, qint64 maxBytes)
{
    const qint64 frameBytes = qint64(bytesPerSample) * m_channelCount;
    const qint64 wanted = maxBytes / frameBytes;
    qint64 done = 0;
    while (done < wanted) {
        const qint64 available = qint64(m_converted.size()) / m_channelCount - m_convertedRead;
        if (available > 0) {
            const qint64 frames = std::min(available, wanted - done);
            std::memcpy(buffer + done * frameBytes, m_converted.data() + m_convertedRead * m_channelCount,
                size_t(frames * frameBytes));
            m_convertedRead += frames;
            done += frames;
            continue;
        }
        m_decoded.resize(size_t(convertFrames * m_channelCount));
        const qint64 decoded
            = readDecoded(reinterpret_cast<char*>(m_decoded.data()), convertFrames * frameBytes) / frameBytes;
        if (decoded == 0)
            break;
        m_converted.clear();
        m_converter->convert(m_decoded.data(), decoded, m_converted);
        const qint64 converted = qint64(m_converted.size()) / m_channelCount;
        m_convertedRead = std::min(m_toSkip, converted);
        m_toSkip -= m_convertedRead;
    }
    return done * frameBytes;
}

qint64 Mp3Decoder::readDecoded(char* buffer, qint64 maxBytes)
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
        if (rate != m_decodedRate || channels != m_channelCount)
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
