#pragma once

#include <QString>

namespace platform {

// The deployment settings of a build: the service this build talks to. They are compiled in;
// the shipped program reads no environment, command line or configuration file. Tests replace
// them in-process to point at a stand-in service on a free port.
struct Settings {
    QString serverBaseUrl;
    QString websiteUrl;
    QString appUpdateUrl;
    QString supportMailtoUrl;
    QString sessionCookieDomain;
    QString clientNonce;
    QString checkTemplate;
    // Where the credential store files this build's secrets; tests give each process its own.
    QString credentialService;
    // Seconds a request to the service may last in all, however steadily its answer arrives; the
    // silence time-out alone lets a server that trickles its answer hold a request for as long as it likes.
    // A few minutes for the small answers; the library answer, far the largest, has an hour, which lets the
    // largest one allowed (256 MiB) arrive at some 75 KB/s.
    int requestDeadline = 5 * 60;
    int libraryRequestDeadline = 60 * 60;
    // Seconds a file download may go without a byte from its server before it fails. Only the server's
    // silence counts: the download goes on reading while an alert holds back what its delegate hears.
    int downloadSilenceTimeout = 60;

    static const Settings& current();
    static void replace(const Settings& settings);
    static Settings compiledIn();
};

} // namespace platform
