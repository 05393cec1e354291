#pragma once

#include <QFrame>
#include <QPointer>

#include <vector>

class QToolButton;

namespace platform
{

// A row of controls laid out by its own layout, some of them tool buttons that show a label where the row has room
// for it and only their icon where it has not: the labels give way one by one, in the order given, until the row
// fits. A button's label stays its accessible name and its tooltip tells what it does. The row asks for the width
// it needs with every such button showing its icon, so that no control is ever cut.
class ToolBar : public QFrame
{
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent = nullptr);

    // The buttons whose labels give way, first to give way first; each has an icon. Their widths are measured as
    // the buttons are now.
    void setCompactingButtons(const std::vector<QToolButton*>& buttons);
    // Whether the button shows its label.
    bool showsLabel(const QToolButton* button) const;

    // The width it needs with every label shown.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Compacting {
        QPointer<QToolButton> button;
        // How much narrower the button is with its icon alone.
        int saving = 0;
    };

    // How much wider the row is with every label shown than it is now.
    int hiddenLabelsWidth() const;
    void fitLabels();

    std::vector<Compacting> m_compacting;
};

} // namespace platform
