#pragma once

#include <QByteArray>

#include <vector>

// Tones one after another, each `seconds` long and mono at the given rate, as MP3 (LAME) with the encoder's
// delay and padding in its header, so that a decoder gives back these many samples.
QByteArray toneMp3(int sampleRate, const std::vector<double>& frequencies, double seconds);
