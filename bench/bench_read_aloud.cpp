// Read-aloud at the sound output. Chains of three slices that follow each other without a pause, 1.2 s each
// and a tone of its own per slice, played by the chain of before (an output per slice, each ended by a
// wall-clock timer counted from its start; kept in PerSliceChain.h), by the chain of now (one output for
// the chain, through the viewer window), and by the chain of now whose middle slice comes from a sound of
// another sample rate (22.05 kHz amid 44.1 kHz), taking turns. Measured once with a recorder on the null sink's
// monitor asking for 10 ms blocks, and once with no one listening, when the sink runs in blocks of up to 2 s
// and only the players' reported time tells. For each it prints:
// - heard fraction of each slice: with the recorder, the length of the slice's tone in the recording over the
//   slice's length; with no listener, how far the player's time had got when the chain stopped the slice;
// - silence at each junction: with the recorder, the silent stretch between the two tones; with no listener,
//   the time from the stop of a slice to the first sound of the next by its reported time;
// - start latency: from activating the first element to the first sound;
// - with the recorder, when each slice's region became active against when its first sound was heard;
// - freezes: slices whose reported time stood still for 300 ms or more, and chains that did not end;
// - with the recorder, how long the sound went on after a stop in the middle of a slice;
// - with no listener, the first slice's span by its reported time, from the press and from its first sound to
//   the stop that ends it, and the longest time a slice's reported time stood still once it had begun to run.
// Run: scripts/with-pulse-null.sh build/bench/bench_read_aloud [chains, 20 by default]
// On PipeWire (packages pipewire, pipewire-pulse and wireplumber), through its PulseAudio server:
//      scripts/with-pipewire-null.sh build/bench/bench_read_aloud
#include "MonitorRecording.h"
#include "PerSliceChain.h"
#include "SignedInReader.h"

#include "app/FileManager.h"
#include "platform/audio/Mp3AudioPlayer.h"
#include "tests/support/ToneMp3.h"
#include "tools/standin/SoundtrackPackage.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cstdio>
#include <limits>

namespace
{

constexpr double sliceSeconds = 1.2;
constexpr int otherRate = 22050;
const std::vector<double> tones { 500, 800, 1300 };
constexpr double amplitude = 12000;
constexpr qint64 freezeNs = 300'000'000;
constexpr int stopRounds = 10;

QElapsedTimer wallClock;

qint64 now()
{
    return wallClock.nsecsElapsed();
}

struct SliceRecord {
    double begin = 0;
    double end = 0;
    // When the slice started (its region became active) and was stopped, on the wall clock.
    qint64 startNs = -1;
    qint64 stopNs = -1;
    double heardAtStop = 0;
    // By the player's reported time.
    qint64 firstSoundNs = std::numeric_limits<qint64>::max();
    double lastTime = -1;
    qint64 lastChangeNs = 0;
    qint64 longestStallNs = 0;
    // Once the time has begun to run.
    qint64 longestRunningStallNs = 0;
};

struct ChainRecord {
    qint64 activationNs = 0;
    qint64 endNs = 0;
    bool ended = false;
    std::vector<SliceRecord> slices;
};

// A player whose steps and reported time are written into the chain's record.
class WatchedPlayer : public platform::AudioPlayer
{
public:
    WatchedPlayer(std::unique_ptr<platform::AudioPlayer> player, ChainRecord& chain)
        : m_player(std::move(player))
        , m_chain(chain)
        , m_index(chain.slices.size())
    {
        chain.slices.emplace_back();
    }

    double currentTime() const override { return m_player->currentTime(); }
    void setCurrentTime(double seconds) override
    {
        record().begin = seconds;
        m_player->setCurrentTime(seconds);
    }
    void setEndTime(double seconds) override
    {
        record().end = seconds;
        m_player->setEndTime(seconds);
    }
    void play() override
    {
        m_player->play();
        started();
    }
    void playContinuing(const std::shared_ptr<platform::AudioStream>& output) override
    {
        m_player->playContinuing(output);
        started();
    }
    void stop() override
    {
        record().heardAtStop = m_player->currentTime();
        record().stopNs = now();
        m_player->stop();
    }
    bool isPlaying() const override { return m_player->isPlaying(); }
    void setFollowingSlices(std::function<std::optional<platform::AudioSlice>()> next) override
    {
        m_player->setFollowingSlices(std::move(next));
    }
    std::shared_ptr<platform::AudioStream> output() const override { return m_player->output(); }

    void sample()
    {
        SliceRecord& slice = record();
        const double time = m_player->currentTime();
        const qint64 at = now();
        if (time > slice.begin)
            slice.firstSoundNs = std::min(slice.firstSoundNs, at - qint64((time - slice.begin) * 1e9));
        if (time != slice.lastTime) {
            if (slice.lastTime > slice.begin)
                slice.longestRunningStallNs = std::max(slice.longestRunningStallNs, at - slice.lastChangeNs);
            slice.lastTime = time;
            slice.lastChangeNs = at;
        } else if (time < slice.end) {
            slice.longestStallNs = std::max(slice.longestStallNs, at - slice.lastChangeNs);
        }
    }

private:
    SliceRecord& record() { return m_chain.slices[m_index]; }
    void started()
    {
        record().startNs = now();
        record().lastChangeNs = record().startNs;
        record().lastTime = m_player->currentTime();
    }

    std::unique_ptr<platform::AudioPlayer> m_player;
    ChainRecord& m_chain;
    size_t m_index;
};

void runFor(qint64 milliseconds)
{
    const qint64 until = now() + milliseconds * 1'000'000;
    while (now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

bool runUntil(const std::function<bool()>& condition, qint64 milliseconds)
{
    const qint64 until = now() + milliseconds * 1'000'000;
    while (!condition() && now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return condition();
}

// The two chains, started and followed to their end (or stopped in the middle).
struct Chains {
    BookViewerWindowController* viewer;
    QByteArray mp3;
    ChainRecord* recording = nullptr;
    std::unique_ptr<bench::PerSliceChain> before;
    QTimer watch;

    Chains(BookViewerWindowController* window, QByteArray sound)
        : viewer(window)
        , mp3(std::move(sound))
    {
        viewer->setAudioPlayerFactory([this](const QByteArray& data) -> std::unique_ptr<platform::AudioPlayer> {
            std::unique_ptr<platform::Mp3AudioPlayer> player = platform::Mp3AudioPlayer::fromData(data);
            if (!player)
                return nullptr;
            return std::make_unique<WatchedPlayer>(std::move(player), *recording);
        });
        watch.setTimerType(Qt::PreciseTimer);
        watch.setInterval(2);
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (auto* player
                = dynamic_cast<WatchedPlayer*>(before ? before->player() : viewer->soundtrackAudioPlayer()))
                player->sample();
        });
        watch.start();
    }

    void startBefore(ChainRecord& record)
    {
        std::vector<std::pair<double, double>> slices;
        for (size_t i = 0; i < tones.size(); ++i)
            slices.emplace_back(sliceSeconds * double(i), sliceSeconds * double(i + 1));
        before = std::make_unique<bench::PerSliceChain>(
            mp3, slices, [&record](std::unique_ptr<platform::AudioPlayer> player) {
                return std::make_unique<WatchedPlayer>(std::move(player), record);
            });
        record.activationNs = now();
        before->start();
    }

    // From the element at that place in the index.
    void startNow(ChainRecord& record, size_t first = 0)
    {
        recording = &record;
        record.activationNs = now();
        viewer->pdfView()->setActiveContentElement(&viewer->soundtrackPdfContentElements()->at(first));
    }

    bool playing() const { return before ? !before->ended() : viewer->pdfView()->hasActiveContentElement(); }

    void stop()
    {
        if (before)
            before->stop();
        else
            viewer->audioMenuStopButton()->click();
    }

    void finish(ChainRecord& record)
    {
        record.ended = runUntil([this] { return !playing(); }, 15000);
        if (!record.ended)
            stop();
        record.endNs = now();
        before.reset();
        runFor(500);
    }
};

struct Figures {
    std::vector<double> heard[3];
    std::vector<double> junctions[2];
    std::vector<double> starts;
    std::vector<double> regionLags[3];
    std::vector<double> afterStop;
    std::vector<double> runningStalls;
    std::vector<double> firstSliceFromPress;
    std::vector<double> firstSliceFromSound;
    int freezes = 0;
    int slices = 0;
};

int frozen(const ChainRecord& chain)
{
    int count = chain.ended ? 0 : 1;
    for (const SliceRecord& slice : chain.slices)
        count += slice.longestStallNs >= freezeNs;
    return count;
}

void byReportedTime(const ChainRecord& chain, Figures& figures)
{
    figures.freezes += frozen(chain);
    figures.slices += int(tones.size());
    if (chain.slices.size() != tones.size())
        return;
    for (size_t i = 0; i < tones.size(); ++i) {
        const SliceRecord& slice = chain.slices[i];
        figures.heard[i].push_back((slice.heardAtStop - slice.begin) / (slice.end - slice.begin));
        if (i > 0)
            figures.junctions[i - 1].push_back(
                std::max(0.0, double(slice.firstSoundNs - chain.slices[i - 1].stopNs) / 1e6));
    }
    figures.starts.push_back(double(chain.slices[0].firstSoundNs - chain.activationNs) / 1e6);
    for (const SliceRecord& slice : chain.slices)
        figures.runningStalls.push_back(double(slice.longestRunningStallNs) / 1e6);
    figures.firstSliceFromPress.push_back(double(chain.slices[0].stopNs - chain.activationNs) / 1e9);
    figures.firstSliceFromSound.push_back(double(chain.slices[0].stopNs - chain.slices[0].firstSoundNs) / 1e9);
}

void byRecording(const bench::MonitorRecording& recording, const ChainRecord& chain, Figures& figures)
{
    figures.freezes += frozen(chain);
    figures.slices += int(tones.size());
    // The chain's sound: from the first sound after the chain's start (which may land in the recording a
    // little before the moment of activation: the sink mixes ahead of the present, and the recording's place
    // on the wall clock is as exact as a block) to the first 0.45 s of silence. The chains are half a second
    // apart.
    const double rate = bench::MonitorRecording::rate;
    const qint64 activation = recording.sampleAt(chain.activationNs);
    qint64 from = activation - qint64(rate) * 3 / 10;
    while (from < recording.size() && recording.kind(from) == bench::MonitorRecording::silent)
        ++from;
    qint64 to = from;
    for (qint64 silentSince = from; to < recording.size() && to - silentSince < qint64(rate) * 45 / 100; ++to)
        if (recording.kind(to) != bench::MonitorRecording::silent)
            silentSince = to + 1;
    qint64 counts[3] = {}, first[3] = { -1, -1, -1 }, last[3] = { -1, -1, -1 }, firstSound = -1;
    for (qint64 sample = from; sample < to; ++sample) {
        const int kind = recording.kind(sample);
        if (kind != bench::MonitorRecording::silent && firstSound < 0)
            firstSound = sample;
        if (kind < 0)
            continue;
        ++counts[kind];
        last[kind] = sample;
        if (first[kind] < 0)
            first[kind] = sample;
    }
    for (size_t i = 0; i < tones.size(); ++i) {
        figures.heard[i].push_back(double(counts[i]) / (sliceSeconds * rate));
        if (first[i] >= 0 && i < chain.slices.size())
            figures.regionLags[i].push_back(double(chain.slices[i].startNs - recording.wallAt(first[i])) / 1e6);
        if (i == 0 || last[i - 1] < 0 || first[i] < 0)
            continue;
        qint64 silent = 0;
        for (qint64 sample = last[i - 1] + 1; sample < first[i]; ++sample)
            silent += recording.kind(sample) == bench::MonitorRecording::silent;
        figures.junctions[i - 1].push_back(double(silent) / rate * 1e3);
    }
    if (firstSound >= 0)
        figures.starts.push_back(double(firstSound - activation) / rate * 1e3);
}

// How long sound went on after the stop: until the first 20 ms of silence.
double soundAfterStop(const bench::MonitorRecording& recording, qint64 stopNs)
{
    const qint64 stop = recording.sampleAt(stopNs);
    const qint64 quiet = bench::MonitorRecording::rate / 50;
    qint64 silentSince = stop;
    for (qint64 sample = stop; sample < stop + bench::MonitorRecording::rate / 2; ++sample) {
        if (recording.kind(sample) != bench::MonitorRecording::silent)
            silentSince = sample + 1;
        else if (sample - silentSince >= quiet)
            break;
    }
    return double(silentSince - stop) / bench::MonitorRecording::rate * 1e3;
}

QString spread(const std::vector<double>& values, bool lowest, const char* format)
{
    if (values.empty())
        return QStringLiteral("-");
    const double extreme
        = lowest ? *std::min_element(values.begin(), values.end()) : *std::max_element(values.begin(), values.end());
    return QString::asprintf(format, bench::quantile(values, 0.5), extreme);
}

// The figures of the chains of before, of now, and of now with a slice of another rate.
using Columns = std::array<Figures, 3>;

void printRow(const char* name, const Columns& columns, const std::function<QString(const Figures&)>& figure)
{
    std::printf("%-38s", name);
    for (const Figures& figures : columns)
        std::printf(" %-28s", qPrintable(figure(figures)));
    std::printf("\n");
}

void print(const char* title, const Columns& columns, bool recorded)
{
    std::printf("\n%s\n%-38s %-28s %-28s %-28s\n", title, "", "per-slice output (before)", "one stream per chain (now)",
        "now, slice 2 at 22.05 kHz");
    for (size_t i = 0; i < tones.size(); ++i) {
        const QByteArray name = QStringLiteral("heard fraction, slice %1").arg(i + 1).toUtf8();
        printRow(name.constData(), columns,
            [i](const Figures& f) { return spread(f.heard[i], true, "median %.3f min %.3f"); });
    }
    printRow("slices heard < 0.95 / < 0.5", columns, [](const Figures& f) {
        int under95 = 0, underHalf = 0;
        for (const std::vector<double>& heard : f.heard)
            for (double share : heard) {
                under95 += share < 0.95;
                underHalf += share < 0.5;
            }
        return QStringLiteral("%1 / %2 of %3").arg(under95).arg(underHalf).arg(f.slices);
    });
    for (size_t i = 0; i + 1 < tones.size(); ++i) {
        const QByteArray name = QStringLiteral("silence at junction %1-%2, ms").arg(i + 1).arg(i + 2).toUtf8();
        printRow(name.constData(), columns,
            [i](const Figures& f) { return spread(f.junctions[i], false, "median %.1f max %.1f"); });
    }
    printRow(
        "start latency, ms", columns, [](const Figures& f) { return spread(f.starts, false, "median %.1f max %.1f"); });
    if (recorded) {
        for (size_t i = 0; i < tones.size(); ++i) {
            const QByteArray name = QStringLiteral("region active - slice %1 heard, ms").arg(i + 1).toUtf8();
            printRow(name.constData(), columns,
                [i](const Figures& f) { return spread(f.regionLags[i], false, "median %.1f max %.1f"); });
        }
        printRow("sound after a stop, ms", columns,
            [](const Figures& f) { return spread(f.afterStop, false, "median %.1f max %.1f"); });
    } else {
        printRow("slice 1, press to its end, s", columns,
            [](const Figures& f) { return spread(f.firstSliceFromPress, false, "median %.3f max %.3f"); });
        printRow("slice 1, first sound to its end, s", columns,
            [](const Figures& f) { return spread(f.firstSliceFromSound, false, "median %.3f max %.3f"); });
        printRow("longest stall once running, ms", columns,
            [](const Figures& f) { return spread(f.runningStalls, false, "median %.1f max %.1f"); });
    }
    printRow("freezes", columns,
        [](const Figures& f) { return QStringLiteral("%1 of %2 slices").arg(f.freezes).arg(f.slices); });
}

// The sound server the default output goes to, as it names itself.
QString soundServer()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), { QStringLiteral("info") });
    pactl.waitForFinished(5000);
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n'))
        if (line.startsWith("Server Name: "))
            return QString::fromUtf8(line.mid(13));
    return QStringLiteral("unknown");
}

} // namespace

int main(int argc, char** argv)
{
    bench::SignedInReader reader(argc, argv);
    wallClock.start();
    const int chains = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        std::printf("no audio output: run this under scripts/with-pulse-null.sh\n");
        return 1;
    }

    Book* book = bench::addProductWithBook(reader.delegate, 700, 7001, QStringLiteral("Lydboka"));
    FileManager* files = reader.delegate.fileManager();
    // The mixed chain on page 4: too far from page 1 for the first chain to go on into it.
    bench::writeBook(files->bookFileURLForBook(book).toLocalFile(), 4);
    book->setDownloaded(true);
    const QByteArray mp3 = toneMp3(bench::MonitorRecording::rate, tones, sliceSeconds);
    std::vector<standin::SoundtrackElement> elements;
    for (int page : { 1, 4 })
        for (size_t i = 0; i < tones.size(); ++i) {
            const bool other = page == 4 && i == 1;
            elements.push_back(
                { QStringLiteral("p%1e%2").arg(page).arg(i), page, { QRectF(100, 600 - 50 * double(i), 300, 40) },
                    other ? QStringLiteral("other") : QStringLiteral("tones"), sliceSeconds * double(i),
                    sliceSeconds * double(i + 1), i + 1 < tones.size() });
        }
    const QByteArray package = standin::SoundtrackPackage::build(
        elements, { { QStringLiteral("tones"), mp3 }, { QStringLiteral("other"), toneMp3(otherRate, tones, sliceSeconds) } });
    QFile packageFile(files->soundpackageURLForBook(book, 1).toLocalFile());
    if (!packageFile.open(QIODevice::WriteOnly) || packageFile.write(package) != package.size())
        return 1;
    packageFile.close();
    book->setLatestElementSetVersion(1);
    book->setLatestElementSetFilesize(qint32(package.size()));
    reader.library->openProduct(book->parentProduct(), false);
    BookViewerWindowController* viewer = reader.library->bookViewerWindowControllers().front();
    if (!runUntil([&] { return viewer->soundtrackPdfContentElements() != nullptr; }, 10000)) {
        std::printf("the soundtrack did not load\n");
        return 1;
    }
    viewer->actionAudioButton();
    std::printf("sound server: %s\n", qPrintable(soundServer()));
    std::printf("%d chains of %zu slices of %.2f s that follow each other without a pause, tones of %.0f, %.0f and "
                "%.0f Hz (%d Hz; the mixed chain's second slice %d Hz)\n",
        chains, tones.size(), sliceSeconds, tones[0], tones[1], tones[2], bench::MonitorRecording::rate, otherRate);

    Chains run(viewer, mp3);
    for (bool listener : { true, false }) {
        bench::MonitorRecording recording(wallClock);
        recording.setTones(tones, amplitude);
        if (listener && !recording.start(10)) {
            std::printf("parec could not record nullsink.monitor\n");
            return 1;
        }
        std::array<std::vector<ChainRecord>, 3> records;
        for (std::vector<ChainRecord>& kind : records)
            kind.resize(size_t(chains));
        for (size_t chain = 0; chain < size_t(chains); ++chain) {
            run.startBefore(records[0][chain]);
            run.finish(records[0][chain]);
            run.startNow(records[1][chain]);
            run.finish(records[1][chain]);
            run.startNow(records[2][chain], tones.size());
            run.finish(records[2][chain]);
        }
        Columns columns;
        std::vector<qint64> beforeStops, nowStops;
        if (listener) {
            for (int round = 0; round < stopRounds; ++round) {
                for (bool old : { true, false }) {
                    ChainRecord record;
                    old ? run.startBefore(record) : run.startNow(record);
                    // Well into the first slice, by its sound.
                    runUntil([&] { return !record.slices.empty() && record.slices[0].lastTime > 0.5; }, 5000);
                    (old ? beforeStops : nowStops).push_back(::now());
                    run.stop();
                    run.finish(record);
                }
            }
            recording.stop();
            for (size_t kind = 0; kind < records.size(); ++kind)
                for (const ChainRecord& chain : records[kind])
                    byRecording(recording, chain, columns[kind]);
            for (qint64 stop : beforeStops)
                columns[0].afterStop.push_back(soundAfterStop(recording, stop));
            for (qint64 stop : nowStops)
                columns[1].afterStop.push_back(soundAfterStop(recording, stop));
            print("With a listener (parec at 10 ms on nullsink.monitor), from the recording:", columns, true);
        } else {
            for (size_t kind = 0; kind < records.size(); ++kind)
                for (const ChainRecord& chain : records[kind])
                    byReportedTime(chain, columns[kind]);
            print("With no listener, by the players' reported time:", columns, false);
        }
        std::fflush(stdout);
    }
    viewer->performClose();
    bench::forgetBenchUser();
    return 0;
}
