/*
 * Runs parec on the null sink's monitor as a child process, asking for raw s16le at the given rate
 * and channel count. Every whole sample it prints is appended to m_samples as output arrives.
 * start waits for a tenth of a second of samples, and stop waits for a further tenth before
 * terminating parec and reading what is left. The destructor kills a parec that is still running.
 */
#include "tests/support/SinkMonitor.h"

#include <QTest>

namespace
{

// The latency asked of parec, in milliseconds.
constexpr int blockMilliseconds = 10;

} // namespace

SinkMonitor::SinkMonitor(int sampleRate, int channelCount)
    : m_sampleRate(sampleRate)
    , m_channelCount(channelCount)
{
    QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] { readRecorded(); });
}

SinkMonitor::~SinkMonitor()
{
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
}

bool SinkMonitor::start()
{
    m_parec.start(QStringLiteral("parec"),
        { QStringLiteral("-d"), QStringLiteral("nullsink.monitor"), QStringLiteral("--raw"),
            QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(m_sampleRate),
            QStringLiteral("--channels=%1").arg(m_channelCount),
            QStringLiteral("--latency-msec=%1").arg(blockMilliseconds) });
    if (!m_parec.waitForStarted(5000))
        return false;
    // A tenth of a second recorded: the sink runs in short blocks by now.
    return QTest::qWaitFor([this] { return m_samples.size() >= size_t(m_sampleRate * m_channelCount / 10); }, 5000);
}

bool SinkMonitor::stop()
{
    // What the sink has mixed reaches the monitor within a few of its blocks.
    const size_t until = m_samples.size() + size_t(m_sampleRate * m_channelCount / 10);
    const bool recorded = QTest::qWaitFor([&] { return m_samples.size() >= until; }, 5000);
    // Terminated rather than killed, and then read once more for output still waiting in the pipe.
    m_parec.terminate();
    m_parec.waitForFinished(5000);
    readRecorded();
    return recorded;
}

void SinkMonitor::readRecorded()
{
    m_pending += m_parec.readAllStandardOutput();
    // A read may end mid-sample, so an odd last byte stays in m_pending for the next read. With 7
    // bytes, for example, 6 are taken as three samples and 1 is kept.
    const qsizetype whole = m_pending.size() / 2 * 2;
    const auto* values = reinterpret_cast<const qint16*>(m_pending.constData());
    m_samples.insert(m_samples.end(), values, values + whole / 2);
    m_pending.remove(0, whole);
}
