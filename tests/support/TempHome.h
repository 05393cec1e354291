#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away HOME for one test: the store file and the user's folders land in its Documents.
class TempHome {
public:
    TempHome();
    ~TempHome();

    QString path() const { return m_dir.path(); }
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }
    QString storeFile() const { return documents() + QStringLiteral("/lomacdt"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
    QByteArray m_oldData;
};
