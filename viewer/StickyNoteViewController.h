#pragma once

#include <QWidget>

#include <memory>

class Annotation;
class QPlainTextEdit;

namespace Ui
{
class StickyNoteViewController;
}

// The content of a sticky note's popover: the note's text, to read and to edit. The text is plain text,
// never markup, whatever is typed or pasted.
class StickyNoteViewController : public QWidget
{
    Q_OBJECT
public:
    // None for no annotation or one that is not a sticky note.
    static std::unique_ptr<StickyNoteViewController> create(Annotation* annotation);
    ~StickyNoteViewController() override;

    void awakeFromNib();

    Annotation* annot() const { return m_annot; }
    QPlainTextEdit* textView() const;

private:
    explicit StickyNoteViewController(Annotation* annotation);

    Ui::StickyNoteViewController* m_ui;
    Annotation* m_annot;
};
