#pragma once

#include <QString>

namespace platform
{

struct PdfTextBox;

// Words of a page's text run together as a reader reads them, rather than as they are laid out: the lines
// run on with a space between them, a word broken with a hyphen at a line end is whole again, and a
// character that only draws letters in another way (a ligature such as "ﬁ", a letter's wide form) is those
// letters. A hyphen at a line end goes when the word goes on in small letters ("fjel-" "let": "fjellet")
// and stays when what follows is a capital or a digit ("Nord-" "Norge": "Nord-Norge").
class PdfReadingText
{
public:
    // Adds the next word, in reading order; its flags tell what lies between it and the next.
    void append(const PdfTextBox& word);
    QString text() const;

private:
    QString m_text;
    // What lies between the last word and the next: nothing (words that touch), a space or a line break.
    enum class Gap { None, Space, LineBreak };
    Gap m_gap = Gap::None;
};

} // namespace platform
