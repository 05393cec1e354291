/*
 * Points HOME and the XDG config and data folders into a fresh temporary directory for the
 * object's lifetime, then puts the earlier values back. QTemporaryDir removes the directory when
 * the object goes.
 */
#include "tests/support/TempHome.h"

#include <QStandardPaths>

TempHome::TempHome()
    : m_oldHome(qgetenv("HOME"))
    , m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_oldData(qgetenv("XDG_DATA_HOME"))
{
    qputenv("HOME", m_dir.path().toUtf8());
    // Without a user-dirs file of its own, Documents is HOME/Documents.
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
    // The XDG variables move along with HOME, because values inherited from outside would
    // otherwise take precedence over folders under HOME.
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toUtf8());
}

TempHome::~TempHome()
{
    qputenv("HOME", m_oldHome);
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
}
