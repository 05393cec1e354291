/*
 * Sets Bokmål as Qt's default locale and installs a QTranslator that answers from a fixed table of
 * Qt's own strings, matched on context and source text. The line edit clear action, which carries
 * no translatable text, is labelled directly by nameClearButton.
 */
#include "platform/ui/NorwegianLanguage.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>

namespace platform
{

namespace
{

    // One row of the table; a lookup must match both context and source exactly, mnemonic
    // ampersands included.
    struct QtText {
        const char* context;
        const char* source;
        const char* bokmaal;
    };

    // Qt's own texts as its sources spell them, mnemonics included.
    constexpr QtText qtTexts[] = {
        { "QLineEdit", "&Undo", "&Angre" },
        { "QLineEdit", "&Redo", "&Gjør om" },
        { "QLineEdit", "Cu&t", "Klipp &ut" },
        { "QLineEdit", "&Copy", "&Kopier" },
        { "QLineEdit", "&Paste", "&Lim inn" },
        { "QLineEdit", "Delete", "Slett" },
        { "QLineEdit", "Select All", "Merk alt" },
        { "QWidgetTextControl", "&Undo", "&Angre" },
        { "QWidgetTextControl", "&Redo", "&Gjør om" },
        { "QWidgetTextControl", "Cu&t", "Klipp &ut" },
        { "QWidgetTextControl", "&Copy", "&Kopier" },
        { "QWidgetTextControl", "Copy &Link Location", "Kopier &lenkeadresse" },
        { "QWidgetTextControl", "&Paste", "&Lim inn" },
        { "QWidgetTextControl", "Delete", "Slett" },
        { "QWidgetTextControl", "Select All", "Merk alt" },
        { "QScrollBar", "Scroll here", "Rull hit" },
        { "QScrollBar", "Top", "Øverst" },
        { "QScrollBar", "Bottom", "Nederst" },
        { "QScrollBar", "Page up", "Side opp" },
        { "QScrollBar", "Page down", "Side ned" },
        { "QScrollBar", "Scroll up", "Rull opp" },
        { "QScrollBar", "Scroll down", "Rull ned" },
        { "QScrollBar", "Left edge", "Venstre kant" },
        { "QScrollBar", "Right edge", "Høyre kant" },
        { "QScrollBar", "Page left", "Side til venstre" },
        { "QScrollBar", "Page right", "Side til høyre" },
        { "QScrollBar", "Scroll left", "Rull til venstre" },
        { "QScrollBar", "Scroll right", "Rull til høyre" },
        { "QMessageBox", "Show Details...", "Vis detaljer…" },
        { "QMessageBox", "Hide Details...", "Skjul detaljer…" },
    };

    // The label is both the text and the tooltip of the clear action.
    const QString clearButtonText = QStringLiteral("Tøm feltet");

} // namespace

void NorwegianLanguage::install()
{
    QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    // The static makes the translator once; parented to the application, it is destroyed with it.
    static NorwegianLanguage* language = new NorwegianLanguage(QCoreApplication::instance());
    QCoreApplication::installTranslator(language);
}

QString NorwegianLanguage::httpAcceptLanguage()
{
    // Pages in Bokmål first, then in Norwegian of any written form.
    return QStringLiteral("nb-NO,nb;q=0.9,no;q=0.8");
}

void NorwegianLanguage::nameClearButton(QLineEdit* field)
{
    // The action Qt makes for the button when it is enabled; the button takes its text and tooltip.
    if (auto* clear = field->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(clearButtonText);
        clear->setToolTip(clearButtonText);
    }
}

// Disambiguation and plural count are ignored; the table is scanned row by row.
QString NorwegianLanguage::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!context || !sourceText)
        return QString();
    for (const QtText& text : qtTexts)
        if (qstrcmp(text.context, context) == 0 && qstrcmp(text.source, sourceText) == 0)
            return QString::fromUtf8(text.bokmaal);
    // An empty result tells Qt this translator has no text, so Qt shows the source text.
    return QString();
}

} // namespace platform
