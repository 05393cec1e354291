#include "platform/audio/AudioStream.h"

#include "platform/audio/Mp3Decoder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform
{

namespace
{

    constexpr int bytesPerSample = 2;
    // Sound queued ahead of what the output has played, so that a busy main thread or a late turn of the
    // sound server never leaves it without; a server running in large blocks takes more than its own
    // buffer's worth at once.
    constexpr int aheadMilliseconds = 300;
    // The buffer asked of the sound server, which sets how often it runs while this stream plays: PipeWire
    // then runs every 1024 frames (21 ms at 48 kHz) rather than every 2048, so that a stream's first frames
    // wait less for its next period. More than that is written to it once it plays.
    constexpr int bufferMilliseconds = 100;
    constexpr int feedMilliseconds = 20;
    // Until the output has taken its first frames: how often it is asked whether it has.
    constexpr int startFeedMilliseconds = 5;
    // A new output's first frames go where the sound server mixes its output anew from the present, and a
    // listener of a sink's monitor has already had what was mixed there before: as much as one block of the
    // server's (10 ms where a listener asks for that) of a first slice would be lost to it.
    constexpr int leadInMilliseconds = 10;
    // How long an output that holds only silence after the last slice goes on when the stream is closed.
    constexpr int playOutMilliseconds = 200;
    constexpr qint64 chunkFrames = 4096;
    // Beyond any sound: a slice this long never ends.
    constexpr double lastFrame = 9e15;
    // Where no output says what it would rather have.
    constexpr int defaultSampleRate = 44100;

    qint64 frameAt(double seconds, int sampleRate)
    {
        const double frame = seconds * sampleRate;
        return frame > 0 ? qint64(std::llround(std::min(frame, lastFrame))) : 0;
    }

} // namespace

AudioStream::AudioStream(int sampleRate, int channelCount)
    : m_sampleRate(sampleRate)
    , m_channelCount(channelCount)
    , m_frameBytes(qint64(bytesPerSample) * channelCount)
{
    m_feedTimer.setInterval(startFeedMilliseconds);
    connect(&m_feedTimer, &QTimer::timeout, this, [this] { feed(); });
    openAudioOutput();
    keepTimeFrom(0);
}

AudioStream::AudioStream(int sampleRate, int channelCount, QIODevice* device)
    : m_sampleRate(sampleRate)
    , m_channelCount(channelCount)
    , m_frameBytes(qint64(bytesPerSample) * channelCount)
    , m_device(device)
{
    m_feedTimer.setInterval(feedMilliseconds);
    connect(&m_feedTimer, &QTimer::timeout, this, [this] { feed(); });
    keepTimeFrom(0);
}

std::shared_ptr<AudioStream> AudioStream::openAhead()
{
    const QAudioFormat format = QMediaDevices::defaultAudioOutput().preferredFormat();
    const int rate = format.sampleRate() > 0 ? format.sampleRate() : defaultSampleRate;
    return std::make_shared<AudioStream>(rate, std::clamp(format.channelCount(), 1, 2));
}

AudioStream::~AudioStream()
{
    // Once every slice has been played the output holds only silence, and the end of the last slice may
    // still be in the sound server's buffer where the output's clock runs ahead of what is heard (as
    // PipeWire's can): the output plays out for a moment. Otherwise the sound stops at once.
    const bool played
        = m_writing == m_slices.size() && !m_following && (m_slices.empty() || framesPlayed() >= *m_slices.back().end);
    if (m_sink && played) {
        QAudioSink* sink = std::exchange(m_sink, nullptr);
        sink->disconnect(this);
        QTimer::singleShot(playOutMilliseconds, sink, [sink] {
            sink->stop();
            sink->deleteLater();
        });
    }
    releaseSink();
}

void AudioStream::openAudioOutput()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(m_sampleRate);
    format.setChannelCount(m_channelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    // Not a child: an output is always deleted later (its destructor runs the event loop), also after this
    // stream is gone; stopped, it plays nothing more.
    m_sink = new QAudioSink(device, format);
    m_sink->setBufferSize(format.bytesForDuration(qint64(bufferMilliseconds) * 1000));
    m_device = m_sink->start();
    if (!m_device || m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        releaseSink();
        return;
    }
    connect(m_sink, &QAudioSink::stateChanged, this, [this] { outputStateChanged(); });
}

bool AudioStream::append(const AudioSlice& source)
{
    Slice slice;
    slice.source = source;
    slice.first = frameAt(source.begin, m_sampleRate);
    if (!(std::isinf(source.end) && source.end > 0)) {
        // Exactly the slice's length in frames, whatever the frame its start was rounded to.
        const double length = (source.end - source.begin) * m_sampleRate;
        slice.count = length > 0 ? qint64(std::llround(std::min(length, lastFrame))) : 0;
    }
    const Slice* previous = m_slices.empty() ? nullptr : &m_slices.back();
    if (previous && previous->decoder && previous->count && previous->first + *previous->count == slice.first
        && previous->decoder->data() == source.data) {
        // The sound goes on where the slice before ends: the same decoder continues, with no seek.
        slice.decoder = previous->decoder;
    } else {
        std::shared_ptr<Mp3Decoder> decoder = Mp3Decoder::open(source.data, m_sampleRate, m_channelCount);
        if (!decoder)
            return false;
        decoder->seekToFrame(slice.first);
        slice.decoder = std::move(decoder);
    }
    m_slices.push_back(std::move(slice));
    if (!m_feedTimer.isActive()) {
        if (m_sink)
            writeSilence(qint64(m_sampleRate) * leadInMilliseconds / 1000);
        m_feedTimer.start();
        feed();
    }
    return true;
}

void AudioStream::setFollowingSlices(std::function<std::optional<AudioSlice>()> next)
{
    m_following = std::move(next);
}

std::optional<qint64> AudioStream::takeSlice(const AudioSlice& source)
{
    for (size_t i = 0; i < m_slices.size(); ++i) {
        Slice& slice = m_slices[i];
        if (slice.taken || slice.source != source)
            continue;
        slice.taken = true;
        // The sound of a taken slice is in its decoder: the stream holds no more of the data than it decodes.
        slice.source.data.clear();
        return qint64(i);
    }
    return std::nullopt;
}

qint64 AudioStream::framesPlayed() const
{
    // Never more than the output has taken.
    qint64 played = 0;
    if (!m_sink) {
        played = std::min(
            m_clockStart + qint64(double(m_clock.nsecsElapsed()) * m_sampleRate / 1e9), m_bytesTaken / m_frameBytes);
    } else if (outputHasStarted()) {
        // The output's own count goes on with the time since its last report of the server's, also while
        // the server has not begun to play it, and falls back at the next report: it is not let run ahead
        // of the time since the output can have begun to play.
        const qint64 sinceStart = qint64(double(m_clock.nsecsElapsed()) * m_sampleRate / 1e9);
        played
            = std::min({ m_bytesTaken / m_frameBytes, m_sink->processedUSecs() * m_sampleRate / 1000000, sinceStart });
    }
    // An output reports nothing once it stops: the clock goes on from what it had played.
    m_playedSeen = std::max(m_playedSeen, played);
    return m_playedSeen;
}

std::optional<qint64> AudioStream::sliceStart(qint64 number) const
{
    return number >= 0 && size_t(number) < m_slices.size() ? m_slices[size_t(number)].start : std::nullopt;
}

std::optional<qint64> AudioStream::sliceEnd(qint64 number) const
{
    return number >= 0 && size_t(number) < m_slices.size() ? m_slices[size_t(number)].end : std::nullopt;
}

bool AudioStream::outputHasStarted() const
{
    // Until then no more is written to the output than it has room for, so that room it gains is what the
    // server has taken from it.
    if (!m_started && m_sink && m_sink->bytesFree() > m_sink->bufferSize() - m_bytesTaken)
        m_started = true;
    else if (!m_started)
        m_clock.start();
    return m_started;
}

void AudioStream::feed()
{
    writeToOutput();
    qint64 wanted = 0;
    if (m_sink && !outputHasStarted()) {
        wanted = (m_sink->bytesFree() - qint64(m_untaken.size())) / m_frameBytes;
    } else {
        if (m_feedTimer.interval() != feedMilliseconds)
            m_feedTimer.setInterval(feedMilliseconds);
        wanted = framesPlayed() + qint64(m_sampleRate) * aheadMilliseconds / 1000 - m_written;
    }
    while (wanted > 0) {
        Slice* slice = sliceToWrite();
        if (!slice) {
            writeSilence(wanted);
            return;
        }
        const qint64 before = m_written;
        writeFromSlice(*slice, wanted);
        wanted -= m_written - before;
    }
}

AudioStream::Slice* AudioStream::sliceToWrite()
{
    for (;;) {
        for (; m_writing < m_slices.size(); ++m_writing)
            if (!m_slices[m_writing].end)
                return &m_slices[m_writing];
        if (!m_following)
            return nullptr;
        const std::optional<AudioSlice> next = m_following();
        if (!next || !append(*next)) {
            m_following = nullptr;
            return nullptr;
        }
    }
}

void AudioStream::writeFromSlice(Slice& slice, qint64 wanted)
{
    if (!slice.start) {
        slice.start = m_written;
        // The slice before has given all its sound; a decoder it shares with this one stays with this one.
        if (m_writing > 0)
            m_slices[m_writing - 1].decoder.reset();
    }
    const qint64 frames = std::min({ wanted, chunkFrames, slice.count ? *slice.count - slice.written : chunkFrames });
    qint64 decoded = 0;
    if (slice.decoder) {
        m_buffer.resize(size_t(frames * m_frameBytes));
        decoded = slice.decoder->read(m_buffer.data(), frames * m_frameBytes) / m_frameBytes;
        if (decoded == 0)
            slice.decoder.reset();
    }
    if (decoded > 0) {
        write(m_buffer.data(), decoded);
        slice.written += decoded;
    } else if (slice.count) {
        // A slice that reaches past the end of its sound is silent for the rest of its length.
        writeSilence(frames);
        slice.written += frames;
    }
    if (slice.count ? slice.written >= *slice.count : !slice.decoder)
        slice.end = *slice.start + slice.written;
}

void AudioStream::writeSilence(qint64 frames)
{
    while (frames > 0) {
        const qint64 part = std::min(frames, chunkFrames);
        m_buffer.assign(size_t(part * m_frameBytes), 0);
        write(m_buffer.data(), part);
        frames -= part;
    }
}

void AudioStream::write(const char* data, qint64 frames)
{
    // Without an output the frames only count.
    m_written += frames;
    if (!m_device) {
        m_bytesTaken += frames * m_frameBytes;
        return;
    }
    m_untaken.insert(m_untaken.end(), data, data + frames * m_frameBytes);
    writeToOutput();
}

void AudioStream::writeToOutput()
{
    if (!m_device || m_untaken.empty())
        return;
    // What the output refuses now is offered again at the next feed, so that every frame is played in its
    // place and counts only once taken.
    const qint64 taken = std::max<qint64>(m_device->write(m_untaken.data(), qint64(m_untaken.size())), 0);
    m_untaken.erase(m_untaken.begin(), m_untaken.begin() + taken);
    m_bytesTaken += taken;
}

void AudioStream::outputStateChanged()
{
    // An output lost while playing (its server went away): the time goes on without it.
    if (m_sink && m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        const qint64 reached = framesPlayed();
        releaseSink();
        keepTimeFrom(reached);
    }
}

void AudioStream::keepTimeFrom(qint64 frames)
{
    m_clockStart = frames;
    m_clock.start();
}

void AudioStream::releaseSink()
{
    if (!m_sink)
        return;
    m_sink->disconnect(this);
    m_sink->stop();
    // It may be the one telling of its state right now, and its destructor runs the event loop.
    m_sink->deleteLater();
    m_sink = nullptr;
    m_device = nullptr;
    m_untaken.clear();
}

} // namespace platform
