#pragma once

#include "server/XMLBasedServerRequest.h"

#include <QUrl>

// An action of the service whose XML answer gives, in its element `url`, the address of a file to
// download: "/macapp/file/<action>".
class FileServerRequest : public XMLBasedServerRequest
{
public:
    explicit FileServerRequest(const QString& action);

    // The address of `url`; an empty QUrl when it is absent or not an acceptable download address.
    QUrl getFileDownloadURLFromResponse();

    // Addresses handed out by the service are downloaded only over https, or over http when the service
    // itself is reached over http; never from a file, a resource, inline data or a relative address.
    static bool isAcceptableDownloadAddress(const QUrl& url);

protected:
    // Error 102 with the status in its message: the request ends without one to read, and the viewer shows it
    // among the details of its alert.
    platform::Error errorForStatus(qint64 status) const override;
};
