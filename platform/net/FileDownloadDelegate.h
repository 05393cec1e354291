#pragma once

#include "platform/Error.h"

#include <QtGlobal>

namespace platform {

class FileDownload;

// Hears how a file download goes, on the main thread, in the run loop's default mode.
class FileDownloadDelegate {
public:
    // A response arrived: the length it announces, -1 when it announces none. Writing starts over.
    virtual void downloadDidReceiveResponse(FileDownload* download, qint64 expectedContentLength) = 0;
    virtual void downloadDidReceiveDataOfLength(FileDownload* download, quint64 length) = 0;
    // The whole file is at the destination.
    virtual void downloadDidFinish(FileDownload* download) = 0;
    // Nothing this download wrote is left at the destination; a file that was there before it and that it
    // was not allowed to replace is left as it was.
    virtual void downloadDidFailWithError(FileDownload* download, const Error& error) = 0;

protected:
    virtual ~FileDownloadDelegate() = default;
};

} // namespace platform
