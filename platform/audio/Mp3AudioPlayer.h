#pragma once

#include "platform/audio/AudioPlayer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QTimer>

#include <memory>

class QAudioSink;

namespace platform
{

class Mp3Decoder;

// Plays MP3 data held in memory on the default audio output, decoding as the output asks for sound.
// Without an audio output (no sound server, no device, or one that fails) it keeps time with a clock
// instead, so that whoever follows its time sees the sound play for its length all the same.
class Mp3AudioPlayer : public QObject, public AudioPlayer
{
    Q_OBJECT
public:
    // None when not a single frame of the data decodes.
    static std::unique_ptr<Mp3AudioPlayer> fromData(QByteArray data);
    ~Mp3AudioPlayer() override;

    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    void play() override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

    // Whether the sound goes to an audio output, rather than only its time being kept.
    bool hasAudioOutput() const { return m_sink != nullptr; }
    // Seconds of sound in the data.
    double duration() const;

private:
    // The decoded samples as the audio output pulls them.
    class PcmStream : public QIODevice
    {
    public:
        explicit PcmStream(Mp3Decoder* decoder);
        bool isSequential() const override { return true; }
        // Every sample up to the end of the sound has been read.
        bool atEnd() const override { return m_finished; }
        void restart();

    protected:
        qint64 readData(char* data, qint64 maxSize) override;
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        Mp3Decoder* m_decoder;
        bool m_finished = false;
    };

    explicit Mp3AudioPlayer(std::unique_ptr<Mp3Decoder> decoder);
    bool startAudioOutput();
    void keepTimeFrom(double seconds);
    void outputStateChanged();
    void releaseSink();

    std::unique_ptr<Mp3Decoder> m_decoder;
    PcmStream m_stream;
    QAudioSink* m_sink = nullptr;
    bool m_playing = false;
    // Where the current play started, and the clock that keeps its time without an audio output.
    double m_startTime = 0;
    QElapsedTimer m_clock;
    QTimer m_endOfSound;
};

} // namespace platform
