#pragma once

#include <QString>

#include <string>

namespace platform
{

// The form in which a search compares text: compatibility-normalised (a ligature is its letters, a letter
// with a combining mark is the composed letter, a no-break space is a space) and case-folded, without soft
// hyphens and control characters, the hyphen U+2010 written as "-". Pages and queries are folded alike.
//
// The folded text of a page marks what lies between its words with codes below the space, which no folded
// character takes.
class PdfTextFolding
{
public:
    // Words that touch on a line.
    static constexpr char16_t wordGap = 1;
    // A space between two words of a line; in a query: any run of white space or line breaks.
    static constexpr char16_t wordSpace = 2;
    static constexpr char16_t lineBreak = 3;
    // A line break after a hyphen or a soft hyphen: the word may go on on the next line.
    static constexpr char16_t hyphenBreak = 4;

    static bool isBetweenWords(char16_t unit) { return unit >= wordGap && unit <= hyphenBreak; }
    // Space within a word or between words, or a line break.
    static bool isWhiteSpace(char16_t unit) { return unit == u' ' || (unit >= wordSpace && unit <= hyphenBreak); }
    // A character after which a word broken at a line end goes on on the next line.
    static bool isLineEndHyphen(char32_t character)
    {
        return character == U'-' || character == 0x00AD || character == 0x2010;
    }

    // Appends the folded form of one character and the combining marks that follow it (none, one or several
    // units); returns how many units it appended.
    static int append(const char32_t* cluster, int length, std::u16string& folded);
    // How many code points from `at` form one character with its combining marks.
    static int clusterLength(const char32_t* text, int at, int length);
    // A query in folded form: every run of white space one `wordSpace`, none at either end.
    static std::u16string query(const QString& text);
};

} // namespace platform
