#pragma once

#include "platform/Error.h"

#include <QString>

// What the viewer tells the user when it cannot get or read a book or a soundtrack package: what happened and
// what the user can do, in a sentence or two, with what lies behind it (an error's domain and code, the
// platform's or a library's own text) kept for the alert's detail button.
struct BookViewerMessage {
    // The file a message speaks of.
    enum Subject { Book, Soundtrack };

    QString text;
    QString recoverySuggestion;
    QString detail;

    // The book file on this computer does not open as a PDF document.
    static BookViewerMessage bookFileUnreadable(const QString& path);
    // The book file is a PDF document that opens only with a password.
    static BookViewerMessage bookFilePasswordProtected(const QString& path);
    // The service refused the download address because it no longer knows the signed-in session, in the
    // words it gave (perhaps none).
    static BookViewerMessage sessionEnded(Subject subject, const QString& serviceMessage);
    // The request for the download address failed.
    static BookViewerMessage addressRequestFailed(Subject subject, const platform::Error& error);
    // The service's answer held no address the file can be downloaded from (the program's error 106 or 108).
    static BookViewerMessage noDownloadAddress(Subject subject, const platform::Error& error);
    static BookViewerMessage downloadFailed(Subject subject, const platform::Error& error);
    // The file the service sent for a book, of that many bytes, is no PDF file.
    static BookViewerMessage notABook(qint64 size);
    // The finished download could not be moved into place (the program's error 107), for the reason given.
    static BookViewerMessage notMovedIntoPlace(Subject subject, const platform::Error& error);
};
