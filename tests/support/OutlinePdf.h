#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <vector>

// A PDF file whose outline is written object by object, links and all, so that a test can give it shapes
// that no writer of good files would: cycles, nesting without end, titles of any length, entries that lead
// to no page. Its pages are blank.
class OutlinePdf {
public:
    struct Entry {
        QString title;
        // The 1-based page the entry leads to; 0 for an entry that only opens a web address.
        int page = 1;
        // Other entries by their index; -1 for none. The outline's first entry is entry 0.
        int parent = -1;
        int next = -1;
        int first = -1;
        // The page is reached through a go-to action instead of a destination of the entry's own.
        bool goTo = false;
    };

    OutlinePdf(int pageCount, std::vector<Entry> entries);

    // Two entries that are each other's next sibling, and each other's first child.
    static std::vector<Entry> cycles();
    // One entry on each of that many levels, each the only child of the one before.
    static std::vector<Entry> nesting(int levels);

    const QByteArray& bytes() const { return m_bytes; }
    // The file, written on first use.
    QString path();

private:
    QTemporaryDir m_dir;
    QByteArray m_bytes;
    QString m_path;
};
