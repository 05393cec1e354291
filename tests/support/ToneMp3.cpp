/*
 * Synthesises mono sine tones back to back as 16-bit samples and encodes them with LAME at 64
 * kbit/s. The first frame, which LAME reserved for it, is then overwritten with LAME's info tag,
 * which carries the encoder delay and padding.
 */
#include "tests/support/ToneMp3.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>

QByteArray toneMp3(int sampleRate, const std::vector<double>& frequencies, double seconds)
{
    constexpr double amplitude = 12000;
    std::vector<short> samples;
    // Phase carries across tones, so the wave joins without a jump.
    double phase = 0;
    for (double frequency : frequencies)
        for (qint64 i = 0; i < std::llround(seconds * sampleRate); ++i) {
            samples.push_back(short(std::lround(amplitude * std::sin(phase))));
            phase += 2 * M_PI * frequency / sampleRate;
        }
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_out_samplerate(lame, sampleRate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    lame_set_bWriteVbrTag(lame, 1);
    lame_init_params(lame);
    // LAME's worst-case output size is 1.25 bytes per sample plus 7200.
    std::vector<unsigned char> mp3(samples.size() * 5 / 4 + 7200);
    int size
        = lame_encode_buffer(lame, samples.data(), samples.data(), int(samples.size()), mp3.data(), int(mp3.size()));
    size += lame_encode_flush(lame, mp3.data() + size, int(mp3.size()) - size);
    unsigned char tag[4096];
    const size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    // The tag frame is copied over the frame reserved by lame_set_bWriteVbrTag at the start of the
    // output.
    std::copy(tag, tag + tagSize, mp3.begin());
    lame_close(lame);
    return QByteArray(reinterpret_cast<const char*>(mp3.data()), size);
}
