#pragma once

#include "viewer/PdfContentElement.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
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
    // What the records of an index may take at most, reserved before any of them is made: each entry of the
    // elements array and of the sound files array at the size of its record, each entry of an element's boxes
    // array at the size of a box, across both arrays. The budget is tied to the index's size: an empty object
    // or string makes a record of far more memory than its two or three bytes of text, and the parser's own
    // index of the text takes up to four times the text. A real index writes an element in over 100 bytes
    // (20 MB of elements of two boxes reserve 1.05 times their text), well within it; a small one is never
    // refused for its records. Whatever the index's size, the records never take more than the ceiling. As
    // they are made, they must also fit in what the part of the text read leaves (SoundpackageIndexBudget):
    // no index takes more than about five times its size.
    static constexpr qint64 recordBytesPerIndexByte = 2;
    static constexpr qint64 recordBytesOfAnyIndex = qint64(64) << 10;
    static constexpr qint64 mostRecordBytes = 2 * maximumIndexLength;
    static constexpr qint64 elementRecordBytes = sizeof(PdfContentElement);
    // A box's four single-precision numbers.
    static constexpr qint64 boxRecordBytes = 16;
    static constexpr qint64 soundFileRecordBytes = sizeof(SoundpackageSoundFile);
    static qint64 recordBudget(qint64 indexLength)
    {
        return std::min(recordBytesPerIndexByte * indexLength + recordBytesOfAnyIndex, mostRecordBytes);
    }

    enum class Outcome {
        Loaded,
        // The header was read in full and names no index: the file is no package to keep.
        NotAPackage,
        // A read failed: the file may be good and stays.
        Unreadable,
        // The index is too large, would take more memory than its budget, is not JSON, or lacks its two arrays:
        // nothing loads, the file stays.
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
    // twice counts as given last. None too for an index that would take more memory than its budget.
    static std::optional<SoundpackageIndex> parseIndex(QByteArray text);
    // The MP3 data of a sound file: none for an entry without offset or length or when the read fails;
    // the bytes up to the end of the package for one that reaches past it, and empty data for one that
    // starts at or past the end.
    static std::optional<QByteArray> soundFileData(QIODevice& package, const SoundpackageSoundFile& file);
};
