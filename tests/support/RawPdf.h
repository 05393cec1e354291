#pragma once

#include <QByteArray>

#include <vector>

// A PDF file of objects written by hand, numbered from 1 in the order given, object 1 the catalogue, with a
// correct cross-reference table: for files whose shapes no writer of good files would give.
QByteArray rawPdf(const std::vector<QByteArray>& objects);
// "N 0 R".
QByteArray pdfReference(int object);
