// The stand-in book service for the demo: serves the sample library until it is stopped.

#include "tools/standin/SampleLibrary.h"
#include "tools/standin/StandinService.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    // The server's threads inherit this mask, so SIGINT and SIGTERM reach sigwait below and the service
    // can stop cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The covers are drawn with QPainter, which needs a GUI application but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lesora-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for the book service, on 127.0.0.1."));
    parser.addHelpOption();
    // 8765 is the port of the reader's default base address.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default 8765)."),
        QStringLiteral("N"), QStringLiteral("8765"));
    const QCommandLineOption updateOption(
        QStringLiteral("update-available"), QStringLiteral("Announce a newer version of the reader."));
    parser.addOption(portOption);
    parser.addOption(updateOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "lesora-standin: not a port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    standin::StandinService service(QStringLiteral(STANDIN_CLIENT_NONCE), QStringLiteral(STANDIN_CHECK_TEMPLATE));
    if (parser.isSet(updateOption)) {
        service.catalog().setUpdateAvailable(true);
        service.catalog().setMostRecentAppVersion(QStringLiteral("1.5.0"));
    }
    if (!service.start(quint16(port))) {
        std::fprintf(stderr, "lesora-standin: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("Lesora stand-in service at %s\n", qPrintable(service.baseUrl()));
    std::printf("Demo account: %s / %s (Feide: %s / %s)\n", qPrintable(standin::SampleLibrary::demoEmail()),
        qPrintable(standin::SampleLibrary::demoPassword()), qPrintable(standin::SampleLibrary::demoFeideUsername()),
        qPrintable(standin::SampleLibrary::demoPassword()));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.stop();
    return 0;
}
