#pragma once

#include <QString>

class Product;

// What assistive technology reads for a product item: its title, and its author when it has one.
QString productAccessibleName(const Product* product);
