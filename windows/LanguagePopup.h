#pragma once

class Product;
class QComboBox;

// Fills the pop-up with the languages of the product's editions, the last used first, then in plain
// character order, each title once (a title added again moves to the end, as a pop-up menu keeps it),
// and selects the first: the current edition.
void FillPopupWithLanguagesOfProduct(QComboBox* popup, const Product* product);
