#pragma once

#include "viewer/PdfContentElement.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class QIODevice;

// A sound file of a soundtrack package, as its index entry gives it.
struct SoundpackageSoundFile {
    std::optional<QString> id;
    // Absent when the index gives no whole number from 0 to the largest 32-bit integer: such an entry
    // has no sound.
    std::optional<qint32> offset;
    std::optional<qint32> filesize;
};

// The index of a soundtrack package: its read-aloud elements in reading order and its sound files.
struct SoundpackageIndex {
    std::vector<PdfContentElement> pdfContentElements;
    std::vector<SoundpackageSoundFile> files;
};

// Reads soundtrack packages: a 512-byte header whose bytes 256 to 511 give, as decimal ASCII text, the
// offset of the index; MP3 data at the offsets the index names; the index, a JSON document, from that
// offset to the end. Only the header, the index and the sound file asked for are ever read. The index is read
// in one pass straight into its records, with no tree of the document between.
class SoundpackageReader
{
public:
    static constexpr qint64 headerLength = 512;
    static constexpr qint64 indexOffsetFieldStart = 256;
    // No index larger than this is read: the package is left as it is and nothing loads.
    static constexpr qint64 maximumIndexLength = qint64(64) << 20;
    // An index that would make more records than this is refused before they are made, as one past the cap
    // is: an empty object or string makes a record of far more memory than its two or three bytes of text,
    // so that an index of nothing else would take gigabytes. A real index writes a record in far more than
    // 16 bytes (a box string of four page coordinates takes 17 to 30 with its quotes, an element with its
    // members over 100: 20 MB of elements of two boxes make 330,000 records), so that one within the cap
    // stays well under it. The entries of the elements array and of their boxes arrays count together,
    // those of the sound files array on their own.
    static constexpr qint64 mostRecords = maximumIndexLength / 16;

    enum class Outcome {
        Loaded,
        // The header was read in full and names no index: the file is no package to keep.
        NotAPackage,
        // A read failed: the file may be good and stays.
        Unreadable,
        // The index is too large, would make too many records, is not JSON, or lacks its two arrays: nothing
        // loads, the file stays.
        NoIndex,
    };
    struct Result {
        Outcome outcome = Outcome::Unreadable;
        SoundpackageIndex index;
    };

    // From a package open for reading.
    static Result read(QIODevice& package);
    // The index offset of the header's field; 0 when the field is not ASCII or not a 32-bit number.
    static qint32 indexOffsetFromField(const QByteArray& field);
    // None when the text is no JSON (nesting deeper than 1,024 levels, numbers out of a double's range and
    // exponents of more than 19 digits count as none) or is not an object holding both arrays. A member given
    // twice counts as given last. None too for an index that would make more records than mostRecords.
    static std::optional<SoundpackageIndex> parseIndex(QByteArray text);
    // The MP3 data of a sound file: none for an entry without offset or length or when the read fails;
    // the bytes up to the end of the package for one that reaches past it, and empty data for one that
    // starts at or past the end.
    static std::optional<QByteArray> soundFileData(QIODevice& package, const SoundpackageSoundFile& file);
};
