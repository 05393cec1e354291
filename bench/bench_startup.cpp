// Start-up as the desktop sees it: from the moment a program is started until its first window is mapped
// and until it is first drawn into, with the program's processor time and resident memory read at the
// mapping. Every start is a fresh process of this one's, on an X server with Qt's xcb platform, the kinds
// of start taking turns round by round: a bare Qt Widgets window, the same window linked to the reader's
// libraries, the reader's first start (the sign-in window, in an empty HOME) and its signed-in start (the
// library window, with the bench user in a prepared store and in the keyring). Then the first web page
// of a run, where the web engine's cost now lies: from the sign-in window's registration button to the
// page's title in the status line, and a second page after it.
//
//   scripts/run-with-keyring.sh xvfb-run -a -s "-screen 0 1600x1200x24" build-release/bench/bench_startup [rounds]
#include "SignedInReader.h"
#include "WindowWatch.h"

#include "platform/ui/NorwegianLanguage.h"
#include "platform/ui/WebModule.h"
#include "tools/standin/StandinService.h"
#include "windows/LoginWindowController.h"
#include "windows/PageRequestWebViewWindowController.h"

#include <QDir>
#include <QLabel>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <thread>

namespace
{

using bench::WindowWatch;
using Clock = WindowWatch::Clock;
using namespace std::chrono_literals;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The processor time of all the process's threads so far.
double processorMilliseconds(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double total = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

double residentMegabytesOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct Start {
    // The HOME of one start: the same prepared folder, or a new empty one for each; the title of the window
    // that the start must show, or empty for any.
    Start(const char* name, const char* program, std::function<QByteArray()> home, const char* title)
        : name(name)
        , program(program)
        , home(std::move(home))
        , title(title)
    {
    }

    const char* name;
    QByteArray program;
    std::function<QByteArray()> home;
    std::string title;
    std::vector<double> mapped, painted, processor, resident;
    int wrongWindows = 0;
};

void endChild(pid_t child)
{
    kill(child, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        std::this_thread::sleep_for(10ms);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

void startOnce(WindowWatch& watch, Start& start)
{
    const QByteArray home = start.home();
    const QByteArray config = home + "/.config";
    const QByteArray data = home + "/.local/share";
    watch.drain();
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home.constData(), 1);
        setenv("XDG_CONFIG_HOME", config.constData(), 1);
        setenv("XDG_DATA_HOME", data.constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(start.program.constData(), start.program.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double processor = 0;
    double resident = 0;
    const auto seen = watch.watch(started + 30s, [&] {
        processor = processorMilliseconds(child);
        resident = residentMegabytesOf(child);
    });
    endChild(child);
    if (!seen.mapped || !seen.painted || (!start.title.empty() && seen.title != start.title)) {
        ++start.wrongWindows;
        return;
    }
    start.mapped.push_back(milliseconds(*seen.mapped - started));
    start.painted.push_back(milliseconds(*seen.painted - started));
    start.processor.push_back(processor);
    start.resident.push_back(resident);
}

QString spread(const std::vector<double>& values, const char* unit)
{
    if (values.empty())
        return QStringLiteral("-");
    return QStringLiteral("%1 %2 [%3–%4]")
        .arg(bench::quantile(values, 0.5), 0, 'f', 1)
        .arg(QLatin1String(unit))
        .arg(bench::quantile(values, 0), 0, 'f', 1)
        .arg(bench::quantile(values, 1), 0, 'f', 1);
}

// The bench user signed in, in the store of the HOME and in the keyring, as a reader that started once.
bool prepareSignedInHome(const QTemporaryDir& home)
{
    return bench::inChild<int>([&home] {
        bench::useHome(home);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int argc = 1;
        char name[] = "bench_startup";
        char* argv[] = { name, nullptr };
        QApplication application(argc, argv);
        AppDelegate delegate;
        const bool signedIn = bench::signInWithoutService(delegate) != nullptr;
        delegate.saveData();
        return signedIn ? 1 : 0;
    }) == 1;
}

// From the page action to the page's title in the status line; the page window closes then.
double openPage(LoginWindowController* login, void (LoginWindowController::*action)(), const QString& title)
{
    QElapsedTimer timer;
    double elapsed = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        PageRequestWebViewWindowController* page = login->pageRequestWebViewWindowController();
        if (!page || (page->statusLabel()->text() != title && timer.elapsed() < 30000))
            return;
        if (page->statusLabel()->text() == title)
            elapsed = double(timer.nsecsElapsed()) / 1e6;
        poll.stop();
        page->window()->close();
    });
    poll.start();
    timer.start();
    (login->*action)();
    return elapsed;
}

struct PageFigures {
    double first;
    double second;
    double residentBefore;
    double residentAfter;
};

// A run of the reader in this process, up to its sign-in window, that opens two of the service's pages
// from the stand-in. Nothing is torn down: the process ends with its figures.
PageFigures pagesOnce()
{
    return bench::inChild<PageFigures>([] {
        // The browser's account of its graphics would drown the figures.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        auto* home = new QTemporaryDir;
        bench::useHome(*home);
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (getuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        static int argc = 1;
        static char name[] = "bench_startup";
        static char* argv[] = { name, nullptr };
        new QApplication(argc, argv);
        platform::NorwegianLanguage::install();
        platform::WebModule::setPath(QStringLiteral(LESORA_WEB_MODULE_PATH));
        platform::Settings settings = platform::Settings::compiledIn();
        auto* service = new standin::StandinService(settings.clientNonce, settings.checkTemplate);
        if (!service->start())
            return PageFigures { -1, -1, 0, 0 };
        settings.serverBaseUrl = service->baseUrl();
        platform::Settings::replace(settings);
        auto* delegate = new AppDelegate;
        delegate->applicationDidFinishLaunching();
        LoginWindowController* login = delegate->loginWindowController();
        bench::waitUntil([login] { return login->window()->isVisible(); });
        QElapsedTimer settle;
        settle.start();
        bench::waitUntil([&settle] { return settle.elapsed() > 300; });
        PageFigures figures {};
        figures.residentBefore = bench::residentMegabytes();
        figures.first = openPage(login, &LoginWindowController::actionRegisterUser, QStringLiteral("Registrer deg"));
        figures.residentAfter = bench::residentMegabytes();
        figures.second = openPage(login, &LoginWindowController::actionResetPassword, QStringLiteral("Glemt passord"));
        return figures;
    });
}

bool servicePortTaken()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(8765);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return taken;
}

} // namespace

// No application object here: each child makes its own.
int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    WindowWatch watch;
    if (!watch.ok()) {
        std::fprintf(stderr, "needs an X server with DAMAGE: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    // The reader's library window synchronises with the compiled-in service at once; a service there
    // would refuse the bench user and sign it out.
    if (servicePortTaken())
        std::fprintf(stderr, "something listens on 127.0.0.1:8765: the signed-in starts may be signed out\n");
    QTemporaryDir signedInHome;
    if (!prepareSignedInHome(signedInHome)) {
        std::fprintf(
            stderr, "the bench user cannot be signed in (no keyring? run under scripts/run-with-keyring.sh)\n");
        return 1;
    }
    std::vector<std::unique_ptr<QTemporaryDir>> emptyHomes;
    const auto emptyHome = [&emptyHomes] {
        emptyHomes.push_back(std::make_unique<QTemporaryDir>());
        return emptyHomes.back()->path().toUtf8();
    };
    const auto preparedHome = [&signedInHome] { return signedInHome.path().toUtf8(); };
    std::vector<Start> starts {
        { "minimal Qt Widgets window", LESORA_MINIMAL_WINDOW, emptyHome, "" },
        { "the same, linked to the reader's libraries", LESORA_MINIMAL_WINDOW_WITH_LIBRARIES, emptyHome, "" },
        { "reader, first start (sign-in window)", LESORA_READER, emptyHome, "Lesora – Logg inn" },
        { "reader, signed in (library window)", LESORA_READER, preparedHome, "Lesora – Mitt bibliotek" },
    };
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < starts.size(); ++i)
            startOnce(watch, starts[(i + size_t(round)) % starts.size()]);
    bench::inChild<int>([] {
        bench::forgetBenchUser();
        return 0;
    });

    std::printf("start-up on %s, %d rounds, medians [min–max]\n", qgetenv("DISPLAY").constData(), rounds);
    std::printf("%-44s %-26s %-26s %-26s %s\n", "start", "window mapped", "first paint", "CPU at map", "RSS at map");
    for (const Start& start : starts) {
        std::printf("%-44s %-26s %-26s %-26s %s", start.name, qPrintable(spread(start.mapped, "ms")),
            qPrintable(spread(start.painted, "ms")), qPrintable(spread(start.processor, "ms")),
            qPrintable(spread(start.resident, "MB")));
        if (start.wrongWindows)
            std::printf("  (%d starts showed no window or another one)", start.wrongWindows);
        std::printf("\n");
    }
    const double minimal = bench::quantile(starts[0].mapped, 0.5);
    for (size_t i : { size_t(2), size_t(3) })
        std::printf("%s: mapped at %.2f times the minimal window's time (goal: at most 1.6), RSS %.1f MB (goal: at "
                    "most 50 MB)\n",
            starts[i].name, bench::quantile(starts[i].mapped, 0.5) / minimal, bench::quantile(starts[i].resident, 0.5));

    const int pageRounds = std::max(1, rounds / 2);
    std::vector<double> first, second, before, after;
    for (int round = 0; round < pageRounds; ++round) {
        const PageFigures figures = pagesOnce();
        if (figures.first < 0 || figures.second < 0) {
            std::fprintf(stderr, "a page did not show\n");
            continue;
        }
        first.push_back(figures.first);
        second.push_back(figures.second);
        before.push_back(figures.residentBefore);
        after.push_back(figures.residentAfter);
    }
    std::printf("web pages, %d runs: the first of a run %s, the second %s (goal: the first costs at most "
                "0.2–0.26 s more than before the web engine was loaded late)\n",
        pageRounds, qPrintable(spread(first, "ms")), qPrintable(spread(second, "ms")));
    std::printf("the reader's RSS before the first page %s, after it %s\n", qPrintable(spread(before, "MB")),
        qPrintable(spread(after, "MB")));
    return 0;
}
