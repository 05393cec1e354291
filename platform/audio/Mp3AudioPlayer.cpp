#include "platform/audio/Mp3AudioPlayer.h"

#include "platform/audio/Mp3Decoder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace platform
{

Mp3AudioPlayer::PcmStream::PcmStream(Mp3Decoder* decoder)
    : m_decoder(decoder)
{
}

qint64 Mp3AudioPlayer::PcmStream::readData(char* data, qint64 maxSize)
{
    const qint64 count = m_decoder->read(data, maxSize);
    m_finished = count == 0;
    return count;
}

void Mp3AudioPlayer::PcmStream::restart()
{
    m_finished = false;
}

std::unique_ptr<Mp3AudioPlayer> Mp3AudioPlayer::fromData(QByteArray data)
{
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(std::move(data));
    if (!decoder)
        return nullptr;
    return std::unique_ptr<Mp3AudioPlayer>(new Mp3AudioPlayer(std::move(decoder)));
}

Mp3AudioPlayer::Mp3AudioPlayer(std::unique_ptr<Mp3Decoder> decoder)
    : m_decoder(std::move(decoder))
    , m_stream(m_decoder.get())
{
    m_stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_endOfSound.setSingleShot(true);
    m_endOfSound.setTimerType(Qt::PreciseTimer);
    connect(&m_endOfSound, &QTimer::timeout, this, [this] { stop(); });
}

Mp3AudioPlayer::~Mp3AudioPlayer()
{
    stop();
}

double Mp3AudioPlayer::duration() const
{
    return m_decoder->duration();
}

double Mp3AudioPlayer::currentTime() const
{
    if (!m_playing)
        return m_startTime;
    if (m_sink)
        return m_startTime + double(m_sink->processedUSecs()) / 1e6;
    return std::min(m_startTime + double(m_clock.elapsed()) / 1e3, std::max(duration(), m_startTime));
}

void Mp3AudioPlayer::setCurrentTime(double seconds)
{
    if (std::isnan(seconds))
        return;
    const bool wasPlaying = m_playing;
    stop();
    m_startTime = std::max(seconds, 0.0);
    if (wasPlaying)
        play();
}

void Mp3AudioPlayer::play()
{
    if (m_playing)
        return;
    m_decoder->seek(m_startTime);
    m_stream.restart();
    m_playing = true;
    if (!startAudioOutput())
        keepTimeFrom(m_startTime);
}

bool Mp3AudioPlayer::startAudioOutput()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(m_decoder->sampleRate());
    format.setChannelCount(m_decoder->channelCount());
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    // Not a child: an output is always deleted later (its destructor runs the event loop), also after this
    // player is gone; stopped, it reads nothing more.
    m_sink = new QAudioSink(device, format);
    connect(m_sink, &QAudioSink::stateChanged, this, [this] { outputStateChanged(); });
    m_sink->start(&m_stream);
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        releaseSink();
        return false;
    }
    return true;
}

void Mp3AudioPlayer::keepTimeFrom(double seconds)
{
    m_startTime = seconds;
    m_clock.start();
    const double remaining = std::max(duration() - seconds, 0.0);
    m_endOfSound.start(int(std::min(std::ceil(remaining * 1e3), double(std::numeric_limits<int>::max()))));
}

void Mp3AudioPlayer::outputStateChanged()
{
    if (!m_sink || !m_playing)
        return;
    const QAudio::State state = m_sink->state();
    // The stream has given all its sound: it ends once the output has played what it holds.
    if (state == QAudio::IdleState && m_stream.atEnd() && !m_endOfSound.isActive()) {
        m_endOfSound.start(int(m_sink->format().durationForBytes(m_sink->bufferSize()) / 1000));
        return;
    }
    // An output lost while playing (its server went away): the time goes on without it.
    if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        const double reached = currentTime();
        releaseSink();
        keepTimeFrom(reached);
    }
}

void Mp3AudioPlayer::stop()
{
    if (!m_playing)
        return;
    const double reached = currentTime();
    m_playing = false;
    m_endOfSound.stop();
    releaseSink();
    m_startTime = reached;
}

void Mp3AudioPlayer::releaseSink()
{
    if (!m_sink)
        return;
    m_sink->disconnect(this);
    m_sink->stop();
    // It may be the one telling of its state right now, and its destructor runs the event loop.
    m_sink->deleteLater();
    m_sink = nullptr;
}

} // namespace platform
