#include "app/FileManager.h"

#include "app/Exceptions.h"
#include "app/ManagerDelegate.h"
#include "app/StateManager.h"
#include "model/User.h"

#include <QDir>
#include <QStandardPaths>

FileManager::FileManager(ManagerDelegate* delegate)
    : m_delegate(delegate)
{
    createFoldersWhereNecessary();
}

void FileManager::createFoldersWhereNecessary()
{
    auto* stateManager = m_delegate->stateManager();
    if (!stateManager || !stateManager->loggedInUser())
        return;
    for (const QUrl& folder : {userFolderURL(), productImageFolderURL(), bookFolderURL(), soundpackageFolderURL()})
        QDir().mkpath(folder.toLocalFile());
}

QString FileManager::userFolderName() const
{
    auto* stateManager = m_delegate->stateManager();
    if (!stateManager || !stateManager->loggedInUser())
        throw InvalidStateException("Cannot ask for user folder name when not logged in");
    return QString::number(stateManager->loggedInUser()->dbid());
}

QUrl FileManager::documentsFolder() const
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(path);
    return QUrl::fromLocalFile(path + QLatin1Char('/'));
}

QUrl FileManager::userFolderURL() const
{
    return documentsFolder().resolved(QUrl(userFolderName() + QLatin1Char('/')));
}

QUrl FileManager::productImageFolderURL() const
{
    return userFolderURL().resolved(QUrl(productImageFolderName() + QLatin1Char('/')));
}

QUrl FileManager::bookFolderURL() const
{
    return userFolderURL().resolved(QUrl(bookFolderName() + QLatin1Char('/')));
}

QUrl FileManager::soundpackageFolderURL() const
{
    return userFolderURL().resolved(QUrl(soundpackageFolderName() + QLatin1Char('/')));
}
