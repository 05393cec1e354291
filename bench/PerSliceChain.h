// The read-aloud chain as it played before its slices shared one output, kept here only to be measured
// beside the chain of now: every slice on an output of its own, opened in pull mode when the slice starts
// and closed by a wall-clock timer after the slice's length, the next slice 1 ms later.
#pragma once

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/ui/OneShotTimer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace bench
{

// The player of one slice as it was: its time the output's processed time from where it started.
class PerSlicePlayer : public platform::AudioPlayer
{
public:
    explicit PerSlicePlayer(const QByteArray& mp3)
        : m_decoder(platform::Mp3Decoder::open(mp3))
        , m_stream(m_decoder.get())
    {
        m_stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~PerSlicePlayer() override { stop(); }

    double currentTime() const override
    {
        return m_sink ? m_startTime + double(m_sink->processedUSecs()) / 1e6 : m_startTime;
    }
    void setCurrentTime(double seconds) override { m_startTime = seconds; }
    void setEndTime(double) override { }
    void play() override
    {
        m_decoder->seekToFrame(qint64(m_startTime * m_decoder->sampleRate()));
        QAudioFormat format;
        format.setSampleRate(m_decoder->sampleRate());
        format.setChannelCount(m_decoder->channelCount());
        format.setSampleFormat(QAudioFormat::Int16);
        m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format);
        m_sink->start(&m_stream);
    }
    void stop() override
    {
        if (!m_sink)
            return;
        m_startTime = currentTime();
        m_sink->stop();
        m_sink->deleteLater();
        m_sink = nullptr;
    }
    bool isPlaying() const override { return m_sink != nullptr; }

private:
    class PcmStream : public QIODevice
    {
    public:
        explicit PcmStream(platform::Mp3Decoder* decoder)
            : m_decoder(decoder)
        {
        }
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char* data, qint64 maxSize) override { return m_decoder->read(data, maxSize); }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        platform::Mp3Decoder* m_decoder;
    };

    std::unique_ptr<platform::Mp3Decoder> m_decoder;
    PcmStream m_stream;
    QAudioSink* m_sink = nullptr;
    double m_startTime = 0;
};

// The chain's steps as they were, for slices that follow each other without a pause: a new player per
// slice, stopped by a timer after the slice's length counted from its start, the next one 1 ms later.
class PerSliceChain
{
public:
    using PlayerMaker = std::function<std::unique_ptr<platform::AudioPlayer>(std::unique_ptr<platform::AudioPlayer>)>;

    PerSliceChain(QByteArray mp3, std::vector<std::pair<double, double>> slices, PlayerMaker watch)
        : m_mp3(std::move(mp3))
        , m_slices(std::move(slices))
        , m_watch(std::move(watch))
    {
    }

    void start() { startSlice(0); }
    void stop()
    {
        m_timer.reset();
        if (m_player)
            m_player->stop();
        m_player.reset();
    }
    bool ended() const { return !m_player && !m_timer; }
    platform::AudioPlayer* player() const { return m_player.get(); }

private:
    void startSlice(size_t index)
    {
        m_player = m_watch(std::make_unique<PerSlicePlayer>(m_mp3));
        m_player->setCurrentTime(m_slices[index].first);
        m_player->setEndTime(m_slices[index].second);
        m_player->play();
        const double length = m_slices[index].second - m_slices[index].first;
        m_timer = std::make_unique<platform::OneShotTimer>(int(std::round(length * 1e3)), [this, index] {
            m_player->stop();
            m_player.reset();
            if (index + 1 == m_slices.size()) {
                m_timer.reset();
                return;
            }
            m_timer = std::make_unique<platform::OneShotTimer>(1, [this, index] { startSlice(index + 1); });
        });
    }

    QByteArray m_mp3;
    std::vector<std::pair<double, double>> m_slices;
    PlayerMaker m_watch;
    std::unique_ptr<platform::AudioPlayer> m_player;
    std::unique_ptr<platform::OneShotTimer> m_timer;
};

} // namespace bench
