#pragma once

#include <QByteArray>

#include <vector>

// A PDF file of objects written by hand, numbered from 1 in the order given, object 1 the catalogue, with a
// correct cross-reference table: for files whose shapes no writer of good files would give.
QByteArray rawPdf(const std::vector<QByteArray>& objects);
// "N 0 R".
QByteArray pdfReference(int object);
// One page of 420 by 595 points whose content draws with Helvetica in WinAnsiEncoding, except for the codes
// that the character map gives other text: "2 beginbfchar <81> <FB01> <82> <FB02> endbfchar" makes codes
// 0x81 and 0x82 the ligatures fi and fl, as a writer that draws them with glyphs of their own says.
QByteArray rawPdfWithMappedCharacters(const QByteArray& content, const QByteArray& bfchar);
