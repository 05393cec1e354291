// What reaches the null sink, recorded from its monitor with parec at a low latency (which makes the sink run
// in blocks that short), with the wall-clock time of every recorded sample, and the recording read back as
// tones and silence.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace bench
{

class MonitorRecording
{
public:
    static constexpr int rate = 44100;

    // The clock that wall-clock times given to and by the recording count on.
    explicit MonitorRecording(const QElapsedTimer& clock)
        : m_clock(clock)
    {
    }

    bool start(int latencyMilliseconds)
    {
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] {
            m_bytes += m_parec.readAllStandardOutput();
            m_deliveries.push_back({ double(m_clock.nsecsElapsed()), double(m_bytes.size() / 2) });
        });
        m_parec.start(QStringLiteral("parec"),
            { QStringLiteral("-d"), QStringLiteral("nullsink.monitor"), QStringLiteral("--raw"),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                QStringLiteral("--latency-msec=%1").arg(latencyMilliseconds) });
        if (!m_parec.waitForStarted(5000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (m_bytes.size() < rate && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return m_bytes.size() >= rate;
    }

    void stop()
    {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_parec.terminate();
        m_parec.waitForFinished(5000);
        m_bytes += m_parec.readAllStandardOutput();
        classify();
    }

    // The sample recorded at that wall-clock time, and back.
    qint64 sampleAt(qint64 wallNs) const
    {
        return qint64(std::llround((double(wallNs) - startNear(double(wallNs))) / 1e9 * rate));
    }
    qint64 wallAt(qint64 sample) const
    {
        // Roughly when it arrived, then exactly by the deliveries around that time.
        const auto delivered = std::find_if(m_deliveries.begin(), m_deliveries.end(),
            [sample](const Delivery& delivery) { return delivery.samples >= double(sample); });
        const double roughly = delivered != m_deliveries.end() ? delivered->arrivalNs : 0;
        return qint64(startNear(roughly) + double(sample) / rate * 1e9);
    }
    qint64 size() const { return qint64(m_kinds.size()); }

    static constexpr int silent = -1;
    static constexpr int unknown = -2;
    // What a sample is: the index of one of the tones, silent, or sound of no tone.
    int kind(qint64 sample) const { return sample >= 0 && sample < size() ? m_kinds[size_t(sample)] : silent; }

    void setTones(std::vector<double> frequencies, double amplitude)
    {
        m_tones = std::move(frequencies);
        m_threshold = amplitude / 20;
    }

private:
    struct Delivery {
        double arrivalNs;
        double samples;
    };

    // Where the recording's first sample lies on the wall clock, as seen from the deliveries within half a
    // second of that time: every sample received had been recorded by its delivery, and the smallest such
    // bound is the closest. Near, because a sound server's clock may drift from the wall clock (PipeWire's
    // null sink by some milliseconds a second).
    double startNear(double wallNs) const
    {
        double start = std::numeric_limits<double>::max();
        double anywhere = start;
        for (const Delivery& delivery : m_deliveries) {
            const double bound = delivery.arrivalNs - delivery.samples / rate * 1e9;
            anywhere = std::min(anywhere, bound);
            if (std::abs(delivery.arrivalNs - wallNs) < 0.5e9)
                start = std::min(start, bound);
        }
        return start < std::numeric_limits<double>::max() ? start : anywhere;
    }

    void classify()
    {
        const auto* values = reinterpret_cast<const qint16*>(m_bytes.constData());
        const qint64 count = m_bytes.size() / 2;
        m_kinds.assign(size_t(count), unknown);
        // Silent: nothing louder than a twentieth of the tones within a quarter of a millisecond.
        const qint64 reach = rate / 4000;
        const auto isLoud = [&](qint64 i) { return std::abs(values[i]) >= m_threshold; };
        std::vector<char> nearLoud(size_t(count), 0);
        for (qint64 i = 0, last = -reach - 1; i < count; ++i) {
            if (isLoud(i))
                last = i;
            nearLoud[size_t(i)] = i - last <= reach;
        }
        for (qint64 i = count - 1, next = count + reach + 1; i >= 0; --i) {
            if (isLoud(i))
                next = i;
            if (next - i <= reach)
                nearLoud[size_t(i)] = 1;
            if (!nearLoud[size_t(i)])
                m_kinds[size_t(i)] = silent;
        }
        // A tone: the half period between two zero crossings of sound has its length.
        qint64 crossing = -1;
        for (qint64 i = 1; i < count; ++i) {
            if (m_kinds[size_t(i)] == silent) {
                crossing = -1;
                continue;
            }
            if ((values[i] >= 0) == (values[i - 1] >= 0))
                continue;
            if (crossing >= 0) {
                const double halfPeriod = double(i - crossing);
                for (size_t tone = 0; tone < m_tones.size(); ++tone) {
                    const double expected = rate / (2 * m_tones[tone]);
                    if (std::abs(halfPeriod - expected) <= expected * 0.2)
                        std::fill(m_kinds.begin() + crossing, m_kinds.begin() + i, int(tone));
                }
            }
            crossing = i;
        }
    }

    const QElapsedTimer& m_clock;
    QProcess m_parec;
    QByteArray m_bytes;
    std::vector<Delivery> m_deliveries;
    std::vector<double> m_tones;
    double m_threshold = 0;
    std::vector<int> m_kinds;
};

} // namespace bench
