/*
 * Builds the editor shown in a sticky note's popover from its form and fills it with the note's
 * text. create is the only way to make one, and it returns one only for a sticky note annotation.
 */
#include "viewer/StickyNoteViewController.h"

#include "model/Annotation.h"
#include "ui_StickyNoteViewController.h"

std::unique_ptr<StickyNoteViewController> StickyNoteViewController::create(Annotation* annotation)
{
    if (!annotation || annotation->type() != AnnotationTypeStickyNote)
        return nullptr;
    return std::unique_ptr<StickyNoteViewController>(new StickyNoteViewController(annotation));
}

StickyNoteViewController::StickyNoteViewController(Annotation* annotation)
    : m_ui(new Ui::StickyNoteViewController)
    , m_annot(annotation)
{
    m_ui->setupUi(this);
    // Shown, the note is ready for typing.
    setFocusProxy(m_ui->textView);
    // setupUi must run first, because awakeFromNib writes into the text view that the form
    // creates.
    awakeFromNib();
}

StickyNoteViewController::~StickyNoteViewController()
{
    // The widget owns the form object and frees it here.
    delete m_ui;
}

void StickyNoteViewController::awakeFromNib()
{
    m_ui->textView->setPlainText(m_annot->text());
}

QPlainTextEdit* StickyNoteViewController::textView() const
{
    return m_ui->textView;
}
