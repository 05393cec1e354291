#pragma once

class QWidget;

// The card that both kinds of product items are drawn on, outlined in the highlight colour while it
// has the keyboard focus.
void paintProductCellBackground(QWidget* cell);
