#pragma once

#include "platform/audio/AudioPlayer.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <limits>
#include <memory>
#include <vector>

// What a player was given and asked to do: the sound data, where it was to start and end, whether it was
// started and stopped.
struct RecordedPlay {
    QByteArray data;
    double start = 0;
    double end = std::numeric_limits<double>::infinity();
    bool played = false;
    bool stopped = false;
};

// A player that plays nothing and writes down what it is asked, so that the read-aloud chain can be followed
// step by step: it says it plays from play until stop, its time running on a clock as a player's without
// an audio output does.
class RecordingAudioPlayer : public platform::AudioPlayer
{
public:
    RecordingAudioPlayer(std::shared_ptr<std::vector<RecordedPlay>> log, QByteArray data)
        : m_log(std::move(log))
        , m_index(m_log->size())
    {
        m_log->push_back(RecordedPlay { std::move(data) });
    }

    double currentTime() const override
    {
        return (*m_log)[m_index].start + (m_playing ? double(m_clock.elapsed()) / 1e3 : 0.0);
    }
    void setCurrentTime(double seconds) override { (*m_log)[m_index].start = seconds; }
    void setEndTime(double seconds) override { (*m_log)[m_index].end = seconds; }
    void play() override
    {
        (*m_log)[m_index].played = true;
        m_playing = true;
        m_clock.start();
    }
    void stop() override
    {
        (*m_log)[m_index].stopped = true;
        m_playing = false;
    }
    bool isPlaying() const override { return m_playing; }

private:
    std::shared_ptr<std::vector<RecordedPlay>> m_log;
    size_t m_index;
    bool m_playing = false;
    QElapsedTimer m_clock;
};
