#pragma once

#include <QByteArray>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace platform
{

class AudioStream;

// A slice of a sound: MP3 data and the seconds where its slice begins and ends (an infinite end: the end of
// the sound).
struct AudioSlice {
    QByteArray data;
    double begin = 0;
    double end = std::numeric_limits<double>::infinity();

    bool operator==(const AudioSlice&) const = default;
};

// Plays one slice of a sound: what the read-aloud of a page needs of a player, so that its callers can be
// driven by another player than the one that sends sound to the audio device. Slices that follow each other
// without a pause share one output: the next slice's sound is queued behind this one's before this one
// ends, and the player of the next slice takes the output over.
class AudioPlayer
{
public:
    virtual ~AudioPlayer() = default;

    // Seconds from the start of the sound: where the next play starts, or how far the listener has heard.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // Where play ends; without one, at the end of the sound.
    virtual void setEndTime(double seconds) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // What follows this player's slice without a pause, asked for one slice at a time when the output is
    // about to need it; none when nothing follows. Used by an output that this player's play opens.
    virtual void setFollowingSlices(std::function<std::optional<AudioSlice>()>) { }
    // The output its sound goes to while it plays; none when it has none.
    virtual std::shared_ptr<AudioStream> output() const { return nullptr; }
    // Plays as play() does, but on that output when the output holds this player's slice queued, so that
    // the slice follows the one before it without a gap, or when nothing has been given to it yet, so that
    // the sound does not wait for an output to open.
    virtual void playContinuing(const std::shared_ptr<AudioStream>&) { play(); }
};

} // namespace platform
