#pragma once

#include <QByteArray>
#include <QProcess>

#include <vector>

// What reaches the null sink of the tests' sound server (scripts/with-pulse-null.sh), recorded from its monitor
// by parec, in blocks of 10 ms, as interleaved signed 16-bit samples at the rate and channel count asked for.
// A recorder that asks for short blocks makes the sink run in blocks that short.
class SinkMonitor
{
public:
    SinkMonitor(int sampleRate, int channelCount);
    ~SinkMonitor();

    // Returns once sound (or silence) flows from the monitor; false when it does not.
    bool start();
    // Once what reached the sink until now has been recorded; false when the monitor stopped delivering.
    bool stop();
    const std::vector<qint16>& samples() const { return m_samples; }
    int sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channelCount; }

private:
    void readRecorded();

    const int m_sampleRate;
    const int m_channelCount;
    QProcess m_parec;
    QByteArray m_pending;
    std::vector<qint16> m_samples;
};
