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

    static const Settings& current();
    static void replace(const Settings& settings);
    static Settings compiledIn();
};

} // namespace platform
