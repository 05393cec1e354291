#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

struct syn123_struct;

namespace platform
{

// Converts interleaved signed 16-bit sound from one sample rate to another, piece by piece as it is decoded
// (libsyn123's resampler: low-passed, and only a few samples of delay). Output frame n of a run that starts
// at input frame s stands for the moment (s + n * fromRate / toRate) of the input, so that a run can be
// started anywhere on a frame where both rates meet.
class SampleRateConverter
{
public:
    // None when the library cannot convert between these rates.
    static std::unique_ptr<SampleRateConverter> create(int fromRate, int toRate, int channelCount);
    ~SampleRateConverter();
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    // Input and output frames in the smallest whole steps in which both rates meet (441 and 480 from 44.1 kHz
    // to 48 kHz).
    qint64 inputStep() const { return m_inputStep; }
    qint64 outputStep() const { return m_outputStep; }
    // Input frames to run through before the frame where output is wanted, so that the filters have settled
    // there as if the whole sound had been converted.
    qint64 settlingFrames() const { return m_settlingFrames; }

    // Forgets all input, as at the start of a sound.
    void restart();
    // Converts these input frames, appending the output frames they give.
    void convert(const qint16* input, qint64 frames, std::vector<qint16>& output);

private:
    SampleRateConverter(syn123_struct* handle, int fromRate, int toRate, int channelCount);

    syn123_struct* m_handle;
    const int m_fromRate;
    const int m_toRate;
    const int m_channelCount;
    qint64 m_inputStep;
    qint64 m_outputStep;
    qint64 m_settlingFrames;
    std::vector<float> m_input;
    std::vector<float> m_output;
};

} // namespace platform
