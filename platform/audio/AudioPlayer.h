#pragma once

namespace platform
{

// Plays one sound from a start position: what the read-aloud of a page needs of a player, so that its
// callers can be driven by another player than the one that sends sound to the audio device.
class AudioPlayer
{
public:
    virtual ~AudioPlayer() = default;

    // Seconds from the start of the sound: where the next play starts, or where playing has got to.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

} // namespace platform
