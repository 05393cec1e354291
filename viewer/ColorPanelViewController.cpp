/*
 * Builds the colour popover from its designed form and links each swatch to its annotation colour
 * code through swatches(). The constructor connects every swatch's click to actionColorButtonClick
 * with the swatch as sender. awakeFromNib paints each swatch in its colour. A click is matched
 * back to its code, and the code is passed to the delegate.
 */
#include "viewer/ColorPanelViewController.h"

#include "app/Common.h"
#include "model/Annotation.h"
#include "ui_ColorPanelViewController.h"
#include "viewer/ColorPanelViewControllerDelegate.h"

ColorPanelViewController::ColorPanelViewController(ColorPanelViewControllerDelegate* delegate, QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::ColorPanelViewController)
    , m_delegate(delegate)
{
    m_ui->setupUi(this);
    // The keyboard starts on the first swatch when the panel opens.
    setFocusProxy(m_ui->redButton);
    // Each connection passes its own swatch, which actionColorButtonClick matches against the
    // list.
    for (const auto& entry : swatches()) {
        ColorButton* swatch = entry.first;
        connect(swatch, &QPushButton::clicked, this, [this, swatch] { actionColorButtonClick(swatch); });
    }
    awakeFromNib();
}

ColorPanelViewController::~ColorPanelViewController()
{
    delete m_ui;
}

void ColorPanelViewController::awakeFromNib()
{
    for (auto [swatch, color] : swatches()) {
        // The colour is derived from the same code the delegate will receive; an inset of 0 fills
        // the whole button.
        swatch->setCurrentColor(NSColorFromAnnotationColor(color));
        swatch->setCustomInset(0.0);
    }
}

void ColorPanelViewController::actionColorButtonClick(QObject* sender)
{
    // A sender that is no swatch reports nothing.
    for (auto [swatch, color] : swatches()) {
        if (swatch == sender) {
            // Without a delegate the click is still taken and ignored.
            if (m_delegate)
                m_delegate->colorPanelViewControllerDidSelectAnnotationColor(this, color);
            return;
        }
    }
}

std::array<std::pair<ColorButton*, qint32>, 4> ColorPanelViewController::swatches() const
{
    return { { { redButton(), AnnotationColorRed }, { yellowButton(), AnnotationColorYellow },
        { greenButton(), AnnotationColorGreen }, { blueButton(), AnnotationColorBlue } } };
}

ColorButton* ColorPanelViewController::redButton() const
{
    return m_ui->redButton;
}

ColorButton* ColorPanelViewController::yellowButton() const
{
    return m_ui->yellowButton;
}

ColorButton* ColorPanelViewController::greenButton() const
{
    return m_ui->greenButton;
}

ColorButton* ColorPanelViewController::blueButton() const
{
    return m_ui->blueButton;
}
