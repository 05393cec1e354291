#include "viewer/BookViewerWindowController.h"

#include "platform/pdf/PageNotice.h"
#include "ui_BookViewerWindow.h"
#include "viewer/AltPDFView.h"
#include "viewer/ColorButton.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"
#include "viewer/OutlineViewController.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <initializer_list>

namespace
{

// The grey around the page.
const QColor altScrollViewBackground = QColor::fromRgbF(0.43f, 0.43f, 0.43f, 1.0f);

} // namespace

void BookViewerWindowController::showPDFFileWithAlternativeViewer(std::unique_ptr<AltPDFView> altView)
{
    setupUIForPDFView();
    // What the second engine's view cannot do is out of reach: annotations, search, read-aloud, the fit modes.
    for (QWidget* hidden : std::initializer_list<QWidget*> { m_ui->pdfView, m_ui->ellipseButton, m_ui->rectangleButton,
             m_ui->stickyButton, m_ui->searchButton, m_ui->audioMenu, m_ui->audioButton, m_ui->colorButton,
             m_ui->fitPageWidthButton, m_ui->fitViewerButton })
        hidden->hide();
    m_ui->outlineButton->show();
    m_ui->bookmarksButton->show();

    m_altView = std::move(altView);
    m_altView->setDelegate(this);

    m_altImageView = new QLabel;
    // The page image is made at its own size: the view only fits it into its frame (see altViewPageRep).
    m_altImageView->setScaledContents(true);
    m_altScrollView = new QScrollArea(m_ui->contentArea);
    m_altScrollView->setObjectName(QStringLiteral("altScrollView"));
    m_altScrollView->setAccessibleName(m_ui->pdfView->accessibleName());
    m_altScrollView->setFrameShape(QFrame::NoFrame);
    m_altScrollView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_altScrollView->setBackgroundRole(QPalette::Window);
    QPalette palette = m_altScrollView->palette();
    palette.setColor(QPalette::Window, altScrollViewBackground);
    m_altScrollView->setPalette(palette);
    m_altScrollView->setAutoFillBackground(true);
    m_altScrollView->setWidget(m_altImageView);
    // In the page view's cell of the layout: it covers the hidden page view's place and follows the window.
    m_ui->contentLayout->addWidget(m_altScrollView, 0, 0);
    m_altScrollView->lower();
    m_altScrollView->show();
    m_altScrollView->setFocus(Qt::OtherFocusReason);
    m_altScrollView->installEventFilter(this);
    m_altScrollView->viewport()->installEventFilter(this);
    m_altView->setAvailableSize(altViewRoom());

    // The field takes typed page numbers here as in the page view.
    m_ui->pageNumberTextField->setEnabled(true);
    createPopovers(OutlineViewController::withDictionaries(m_altView->outlineDicts(), this));
}

void BookViewerWindowController::altViewPageRep(const QImage& rep, qint32 w, qint32 h)
{
    if (!m_altImageView)
        return;
    // One pixel of the image on one pixel of the screen the window is on.
    const qreal scale = m_altImageView->devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(rep);
    pixmap.setDevicePixelRatio(scale);
    m_altImageView->setPixmap(pixmap);
    m_altImageView->resize(int(std::trunc(w / scale)), int(std::trunc(h / scale)));
    m_altImageView->setAccessibleName(QString());
}

void BookViewerWindowController::altViewPageCannotBeShown(qint32 w, qint32 h)
{
    if (!m_altImageView)
        return;
    const qreal scale = m_altImageView->devicePixelRatioF();
    QImage notice(w, h, QImage::Format_RGB32);
    notice.setDevicePixelRatio(scale);
    QPainter painter(&notice);
    painter.setFont(m_altImageView->font());
    platform::PageNotice::paint(painter, QRectF(0, 0, w / scale, h / scale));
    painter.end();
    altViewPageRep(notice, w, h);
    m_altImageView->setAccessibleName(platform::PageNotice::text());
}

QSize BookViewerWindowController::altViewRoom() const
{
    const QSizeF room = QSizeF(m_altScrollView->maximumViewportSize()) * m_altScrollView->devicePixelRatioF();
    return { int(room.width()), int(room.height()) };
}

void BookViewerWindowController::altViewPageIndexChanged(qint32 index)
{
    setCurrentPageString(QString::number(index + 1));
    pageShown();
}

bool BookViewerWindowController::altScrollViewKeyPress(const QKeyEvent& event)
{
    // As in the page view, a key with Shift, Control, Alt or the Meta key held is no page command, but Shift+Space.
    constexpr Qt::KeyboardModifiers commandModifiers
        = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event.key() == Qt::Key_Space && event.modifiers() == Qt::ShiftModifier) {
        scrollAltView(false, true);
        return true;
    }
    if (event.modifiers() & commandModifiers)
        return false;
    switch (event.key()) {
    case Qt::Key_Up:
        scrollUp();
        return true;
    case Qt::Key_Down:
        scrollDown();
        return true;
    case Qt::Key_PageUp:
        scrollAltView(false, true);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        scrollAltView(true, true);
        return true;
    case Qt::Key_Home:
        gotoFirstPage();
        return true;
    case Qt::Key_End:
        gotoLastPage();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const qint32 shown = m_altView->getCurrentPageIndex();
        if (event.key() == Qt::Key_Left)
            gotoPreviousPage();
        else
            gotoNextPage();
        // A new page shows from its top, as in the page view.
        if (m_altView->getCurrentPageIndex() != shown)
            m_altScrollView->verticalScrollBar()->setValue(0);
        return true;
    }
    default:
        return false;
    }
}

void BookViewerWindowController::scrollAltView(bool forward, bool wholeScreen)
{
    QScrollBar* bar = m_altScrollView->verticalScrollBar();
    const bool atEnd = forward ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
    if (!atEnd) {
        const int amount = wholeScreen ? platform::PageView::screenStep(*bar) : bar->singleStep();
        bar->setValue(bar->value() + (forward ? amount : -amount));
        return;
    }
    const qint32 shown = m_altView->getCurrentPageIndex();
    if (forward)
        m_altView->gotoNextPage();
    else
        m_altView->gotoPrevPage();
    // The next page from its top, the previous one from its end.
    if (m_altView->getCurrentPageIndex() != shown)
        bar->setValue(forward ? bar->minimum() : bar->maximum());
}

QScrollArea* BookViewerWindowController::altScrollView() const
{
    return m_altScrollView;
}

QLabel* BookViewerWindowController::altImageView() const
{
    return m_altImageView;
}
