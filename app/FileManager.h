#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class ManagerDelegate;

// The signed-in user's downloaded files: one folder per user under Documents with the cover,
// book and soundtrack folders, their file names, presence and deletion, and the cover images.
class FileManager : public QObject {
    Q_OBJECT
public:
    explicit FileManager(ManagerDelegate* delegate);

    void createFoldersWhereNecessary();

    QString productImageFolderName() const { return QStringLiteral("loi"); }
    QString bookFolderName() const { return QStringLiteral("lof"); }
    QString soundpackageFolderName() const { return QStringLiteral("los"); }
    QString userFolderName() const;
    QUrl documentsFolder() const;
    QUrl userFolderURL() const;
    QUrl productImageFolderURL() const;
    QUrl bookFolderURL() const;
    QUrl soundpackageFolderURL() const;

    ManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ManagerDelegate* delegate) { m_delegate = delegate; }

private:
    ManagerDelegate* m_delegate;
};
