#pragma once

#include <QWidget>

#include <array>
#include <utility>

class ColorButton;
class ColorPanelViewControllerDelegate;

namespace Ui
{
class ColorPanelViewController;
}

// The content of the colour popover: one swatch for each colour a reader can choose (red, yellow, green,
// blue); pressing one tells the delegate its colour code.
class ColorPanelViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ColorPanelViewController(ColorPanelViewControllerDelegate* delegate, QWidget* parent = nullptr);
    ~ColorPanelViewController() override;

    void awakeFromNib();
    void actionColorButtonClick(QObject* sender);

    ColorPanelViewControllerDelegate* delegate() const { return m_delegate; }
    ColorButton* redButton() const;
    ColorButton* yellowButton() const;
    ColorButton* greenButton() const;
    ColorButton* blueButton() const;

private:
    // The swatches with their colour codes, in the order they are compared with a sender.
    std::array<std::pair<ColorButton*, qint32>, 4> swatches() const;

    Ui::ColorPanelViewController* m_ui;
    ColorPanelViewControllerDelegate* m_delegate;
};
