#pragma once

#include "platform/audio/AudioPlayer.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace platform
{

// Plays a slice of MP3 data held in memory on an AudioStream: one it opens, one opened ahead of it with
// nothing in it yet, or the one of the slice before it, which already holds this slice queued right behind
// its own. Its time is the stream's clock, the frames of its slice that the output has played; without an
// audio output (no sound server, no device, or one that fails) the stream keeps time on a clock instead, so
// that whoever follows its time sees the sound play for its length all the same.
class Mp3AudioPlayer : public AudioPlayer
{
public:
    // None when not a single frame of the data decodes.
    static std::unique_ptr<Mp3AudioPlayer> fromData(QByteArray data);

    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    void setEndTime(double seconds) override;
    void play() override;
    void stop() override;
    // From play until the output has played the slice's last frame, or until stop.
    bool isPlaying() const override;
    void setFollowingSlices(std::function<std::optional<AudioSlice>()> next) override;
    std::shared_ptr<AudioStream> output() const override { return m_output; }
    void playContinuing(const std::shared_ptr<AudioStream>& output) override;

    // Whether the sound goes to an audio output, rather than only its time being kept.
    bool hasAudioOutput() const;
    // Seconds of sound in the data.
    double duration() const { return m_duration; }

private:
    Mp3AudioPlayer(QByteArray data, int sampleRate, int channelCount, double duration);
    AudioSlice slice() const;

    QByteArray m_data;
    int m_sampleRate;
    int m_channelCount;
    double m_duration;
    // Where the slice starts (where the next play starts while stopped) and ends.
    double m_startTime = 0;
    double m_endTime;
    std::function<std::optional<AudioSlice>()> m_following;
    std::shared_ptr<AudioStream> m_output;
    qint64 m_slice = -1;
};

} // namespace platform
