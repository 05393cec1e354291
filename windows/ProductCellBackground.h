#pragma once

class QWidget;

// The card that both kinds of product items are drawn on.
void paintProductCellBackground(QWidget* cell);
