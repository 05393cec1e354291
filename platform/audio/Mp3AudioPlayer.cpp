/*
 * Plays one slice of an MP3 sound, bounded by a start and an end time, through an AudioStream.
 * play opens a stream of its own at the sound's rate and channels, while playContinuing takes over
 * a slice already queued on a shared stream. While playing, the position comes from the stream's
 * frame count for its slice. stop turns that position into the start time, so the next play
 * resumes there.
 */
#include "platform/audio/Mp3AudioPlayer.h"

#include "platform/audio/AudioStream.h"
#include "platform/audio/Mp3Decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform
{

std::unique_ptr<Mp3AudioPlayer> Mp3AudioPlayer::fromData(QByteArray data)
{
    // The decoder is opened only to learn the rate, channels and duration, and goes when this
    // returns.
    const std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(data);
    if (!decoder)
        return nullptr;
    return std::unique_ptr<Mp3AudioPlayer>(
        new Mp3AudioPlayer(std::move(data), decoder->sampleRate(), decoder->channelCount(), decoder->duration()));
}

Mp3AudioPlayer::Mp3AudioPlayer(QByteArray data, int sampleRate, int channelCount, double duration)
    : m_data(std::move(data))
    , m_sampleRate(sampleRate)
    , m_channelCount(channelCount)
    , m_duration(duration)
    , m_endTime(std::numeric_limits<double>::infinity())
{
}

AudioSlice Mp3AudioPlayer::slice() const
{
    return AudioSlice { m_data, m_startTime, m_endTime };
}

double Mp3AudioPlayer::currentTime() const
{
    const std::optional<qint64> start = m_output ? m_output->sliceStart(m_slice) : std::nullopt;
    if (!start)
        return m_startTime;
    // Worked example at 44100 Hz: the slice starts at stream frame 4410 and the stream has played
    // 22050, so 17640 frames are heard, 0.4 s past the start. Once the slice's end is known, time
    // stops there.
    qint64 heard = std::max<qint64>(m_output->framesPlayed() - *start, 0);
    if (const std::optional<qint64> end = m_output->sliceEnd(m_slice))
        heard = std::min(heard, *end - *start);
    return m_startTime + double(heard) / m_output->sampleRate();
}

void Mp3AudioPlayer::setCurrentTime(double seconds)
{
    if (std::isnan(seconds))
        return;
    const bool wasPlaying = m_output != nullptr;
    stop();
    m_startTime = std::max(seconds, 0.0);
    if (wasPlaying)
        play();
}

void Mp3AudioPlayer::setEndTime(double seconds)
{
    if (!std::isnan(seconds))
        m_endTime = seconds;
}

void Mp3AudioPlayer::play()
{
    if (m_output)
        return;
    auto output = std::make_shared<AudioStream>(m_sampleRate, m_channelCount);
    output->setFollowingSlices(m_following);
    if (!output->append(slice()))
        return;
    // append has just queued exactly slice(), so takeSlice finds it.
    m_slice = *output->takeSlice(slice());
    m_output = std::move(output);
}

void Mp3AudioPlayer::playContinuing(const std::shared_ptr<AudioStream>& output)
{
    if (m_output)
        return;
    if (output && output->isUnused()) {
        output->setFollowingSlices(m_following);
        output->append(slice());
    }
    const std::optional<qint64> queued = output ? output->takeSlice(slice()) : std::nullopt;
    if (!queued) {
        play();
        return;
    }
    m_slice = *queued;
    m_output = output;
}

void Mp3AudioPlayer::stop()
{
    if (!m_output)
        return;
    const double reached = currentTime();
    m_output.reset();
    m_slice = -1;
    m_startTime = reached;
}

bool Mp3AudioPlayer::isPlaying() const
{
    if (!m_output)
        return false;
    const std::optional<qint64> end = m_output->sliceEnd(m_slice);
    return !end || m_output->framesPlayed() < *end;
}

void Mp3AudioPlayer::setFollowingSlices(std::function<std::optional<AudioSlice>()> next)
{
    m_following = std::move(next);
}

bool Mp3AudioPlayer::hasAudioOutput() const
{
    return m_output && m_output->hasAudioOutput();
}

} // namespace platform
