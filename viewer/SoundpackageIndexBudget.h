#pragma once

#include <QtGlobal>

#include <string_view>

// What reading a soundtrack index may take in memory besides its text, in two budgets.
//
// Space for the entries of an array is reserved before any of its records is made, from a budget tied to the
// index's size (SoundpackageReader::recordBudget), which a reader of the whole document tree can check alike.
//
// As records and texts are made, what they take must also fit in the room that the part of the text read so
// far leaves: the parser has indexed the whole text before the first record, four bytes for each of its
// tokens, so that while the text yet to come may be all tokens little may be made; a part read has given its
// text back and its tokens are known. A byte read leaves room for five bytes, less four for each token read,
// beside a small allowance: an index whose records fill their budget after a member of tokens packed tight
// (an array of zeros) is refused rather than taking more than five times its size.
class SoundpackageIndexBudget
{
public:
    explicit SoundpackageIndexBudget(std::string_view text);

    // False once the reserved space passes the budget.
    bool reserve(qint64 bytes);
    void giveBack(qint64 bytes) { m_reservable += bytes; }

    // Tokens read: at most so many.
    void read(qint64 tokens) { m_tokens += tokens; }
    // The read has come that far into the text.
    void reached(const char* at) { m_reached = at; }
    // What a record or text made takes; false once what is made passes the room that the text read leaves.
    bool take(qint64 bytes);

    // What a text of that many bytes takes once decoded: two bytes a character at most, its header and the
    // allocator's.
    static qint64 decodedBytes(size_t length) { return 2 * qint64(length) + 32; }

private:
    qint64 m_reservable;
    const char* m_start;
    const char* m_reached;
    qint64 m_tokens = 0;
    qint64 m_taken = 0;
};
