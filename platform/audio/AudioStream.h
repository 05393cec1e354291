#pragma once

#include "platform/audio/AudioPlayer.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAudioSink;

namespace platform
{

class Mp3Decoder;

// One continuous stream of 16-bit sound to the default audio output, fed with slices of MP3 data appended
// one after another: each slice gives exactly its frames (one sample of each channel), decoded at the
// stream's rate and channel count whatever its own, and the next one's first frame follows its last with no
// gap. Opening a new output for each slice would cost the start of every slice and, on a sound server that
// runs in large blocks, leave a new output unscheduled for most of a second. The feed keeps a margin of
// sound queued ahead of the output; with nothing left to play it plays silence and asks for the slice that
// follows. The stream's clock counts the frames the output has played; with no audio output, or once the
// output is lost, the clock runs on its own. Destroying the stream cuts its sound at once, unless all its
// slices have been played.
class AudioStream : public QObject
{
    Q_OBJECT
public:
    AudioStream(int sampleRate, int channelCount);
    // On that device rather than an audio output, its time kept on a clock: a device that takes less than it
    // is given at times, as the audio outputs of later Qt versions do (the one here takes all).
    AudioStream(int sampleRate, int channelCount, QIODevice* device);
    // At the default output's own rate and channel count (at most two): a stream opened before it is known
    // what it will play, so that a sound server that takes a while to connect a new stream (PipeWire, whose
    // session manager links it) has done so by then.
    static std::shared_ptr<AudioStream> openAhead();
    ~AudioStream() override;
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    bool hasAudioOutput() const { return m_sink != nullptr; }
    int sampleRate() const { return m_sampleRate; }
    // Nothing has been appended to it yet.
    bool isUnused() const { return m_slices.empty(); }

    // Queues the slice behind those the stream holds. False, and nothing queued, when its data does not decode.
    bool append(const AudioSlice& slice);
    // Asked for the next slice whenever the feed has written all that is queued; once it gives none, or one
    // that cannot be appended, it is not asked again.
    void setFollowingSlices(std::function<std::optional<AudioSlice>()> next);
    // The first queued slice equal to this one that has not been taken yet, now taken: its number, or none.
    std::optional<qint64> takeSlice(const AudioSlice& slice);

    // Frames of the stream, from its start, that the output has played.
    qint64 framesPlayed() const;
    // Where a slice begins and ends in the stream's frames; none until the feed has come to it (for the
    // end, until it has written all of it).
    std::optional<qint64> sliceStart(qint64 number) const;
    std::optional<qint64> sliceEnd(qint64 number) const;

private:
    struct Slice {
        AudioSlice source;
        std::shared_ptr<Mp3Decoder> decoder;
        // Frames of the sound: the first and how many (none: up to the end of the sound).
        qint64 first = 0;
        std::optional<qint64> count;
        qint64 written = 0;
        std::optional<qint64> start;
        std::optional<qint64> end;
        bool taken = false;
    };

    void openAudioOutput();
    void feed();
    Slice* sliceToWrite();
    void writeFromSlice(Slice& slice, qint64 frames);
    void writeSilence(qint64 frames);
    void write(const char* data, qint64 frames);
    void writeToOutput();
    bool outputHasStarted() const;
    void outputStateChanged();
    void keepTimeFrom(qint64 frames);
    void releaseSink();

    const int m_sampleRate;
    const int m_channelCount;
    const qint64 m_frameBytes;
    QAudioSink* m_sink = nullptr;
    // Push mode: what is written here is queued for the output.
    QPointer<QIODevice> m_device;
    QTimer m_feedTimer;
    std::deque<Slice> m_slices;
    size_t m_writing = 0;
    // Frames of the stream written so far, and the bytes of them the output has taken; what it has not
    // taken yet waits to be written again.
    qint64 m_written = 0;
    qint64 m_bytesTaken = 0;
    std::vector<char> m_untaken;
    std::function<std::optional<AudioSlice>()> m_following;
    std::vector<char> m_buffer;
    // Without an output: the frames played when the clock started. With one, until the output has taken its
    // first frames: since it was last seen to have taken none; then since when it can have begun to play.
    qint64 m_clockStart = 0;
    mutable QElapsedTimer m_clock;
    mutable bool m_started = false;
    mutable qint64 m_playedSeen = 0;
};

} // namespace platform
