#include "viewer/BookViewerWindowController.h"

#include "ui_BookViewerWindow.h"
#include "viewer/AltPDFView.h"
#include "viewer/ColorButton.h"
#include "viewer/ModPDFView.h"
#include "viewer/NumericTextField.h"
#include "viewer/OutlineViewController.h"

#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScrollArea>

#include <cmath>
#include <initializer_list>

namespace
{

// The grey around the page.
const QColor altScrollViewBackground = QColor::fromRgbF(0.43f, 0.43f, 0.43f, 1.0f);

} // namespace

void BookViewerWindowController::showPDFFileWithAlternativeViewer()
{
    setupUIForPDFView();
    // What the second engine's view cannot do is out of reach: annotations, search, read-aloud, the fit modes.
    for (QWidget* hidden : std::initializer_list<QWidget*> { m_ui->pdfView, m_ui->ellipseButton, m_ui->rectangleButton,
             m_ui->stickyButton, m_ui->searchButton, m_ui->audioMenu, m_ui->audioButton, m_ui->colorButton,
             m_ui->fitPageWidthButton, m_ui->fitViewerButton })
        hidden->hide();
    m_ui->outlineButton->show();
    m_ui->bookmarksButton->show();

    m_altView = std::make_unique<AltPDFView>();
    m_altView->loadPath(bookFileURL().toLocalFile());
    m_altView->setDelegate(this);

    m_altImageView = new QLabel;
    // The page image is made at its own size: the view only fits it into its frame (see altViewPageRep).
    m_altImageView->setScaledContents(true);
    m_altScrollView = new QScrollArea(m_ui->contentArea);
    m_altScrollView->setObjectName(QStringLiteral("altScrollView"));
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
}

void BookViewerWindowController::altViewPageIndexChanged(qint32 index)
{
    setCurrentPageString(QString::number(index + 1));
}

QScrollArea* BookViewerWindowController::altScrollView() const
{
    return m_altScrollView;
}

QLabel* BookViewerWindowController::altImageView() const
{
    return m_altImageView;
}
