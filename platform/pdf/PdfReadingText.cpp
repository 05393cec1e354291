#include "platform/pdf/PdfReadingText.h"

#include "platform/pdf/PdfTextBox.h"
#include "platform/pdf/PdfTextFolding.h"

#include <QList>

namespace platform
{

namespace
{

    constexpr char32_t softHyphen = 0x00AD;

    // The letters that the character draws in another way (a ligature, a wide, narrow or positional form of
    // a letter, a letter of a mathematical style), or the character itself.
    QString asLetters(char32_t character)
    {
        const QString itself = QString::fromUcs4(&character, 1);
        switch (QChar::decompositionTag(character)) {
        case QChar::Compat:
        case QChar::Wide:
        case QChar::Narrow:
        case QChar::Initial:
        case QChar::Medial:
        case QChar::Final:
        case QChar::Isolated:
        case QChar::Font:
            break;
        default:
            return itself;
        }
        const QString letters = itself.normalized(QString::NormalizationForm_KC);
        for (const uint c : letters.toUcs4())
            if (!QChar::isLetter(c) && !QChar::isMark(c))
                return itself;
        return letters;
    }

    // The word's characters as letters, without the soft hyphens within it; one at its end stays, as a mark
    // that the word may go on on the next line.
    QString lettersOf(const QString& word)
    {
        const QList<uint> characters = word.toUcs4();
        QString letters;
        letters.reserve(word.size());
        for (qsizetype i = 0; i < characters.size(); ++i) {
            const char32_t c = characters[i];
            if (c < 0x80)
                letters += QChar(c);
            else if (c != softHyphen)
                letters += asLetters(c);
            else if (i + 1 == characters.size())
                letters += QChar(c);
        }
        return letters;
    }

} // namespace

void PdfReadingText::append(const PdfTextBox& word)
{
    const QString letters = lettersOf(word.text);
    if (!letters.isEmpty()) {
        if (m_gap == Gap::LineBreak && !m_text.isEmpty() && PdfTextFolding::isLineEndHyphen(m_text.back().unicode())) {
            // A word broken at the line end: its parts join, without the hyphen where it only marked the break.
            const bool brokenWord
                = m_text.size() > 1 && m_text[m_text.size() - 2].isLetter() && letters.front().isLower();
            if (m_text.back() == QChar(softHyphen) || brokenWord)
                m_text.chop(1);
        } else {
            if (m_text.endsWith(QChar(softHyphen)))
                m_text.chop(1);
            if (m_gap != Gap::None && !m_text.isEmpty())
                m_text += QLatin1Char(' ');
        }
        m_text += letters;
        m_gap = word.spaceAfter ? Gap::Space : Gap::None;
    }
    if (word.lineEnd)
        m_gap = Gap::LineBreak;
}

QString PdfReadingText::text() const
{
    return m_text.endsWith(QChar(softHyphen)) ? m_text.left(m_text.size() - 1) : m_text;
}

} // namespace platform
