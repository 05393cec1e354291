#include "platform/audio/SampleRateConverter.h"

#include <syn123.h>

#include <numeric>

namespace platform
{

namespace
{

    // The library's own figure for the history its filters need falls short where the rates are exactly 2:1
    // (a seek then differs from the whole sound's conversion by hundreds of steps for a few milliseconds):
    // run through 20 ms more, after which the two agree to a fraction of one step.
    constexpr int settlingMilliseconds = 20;

    bool restartResampler(syn123_struct* handle, int fromRate, int toRate, int channelCount)
    {
        // Only a setup that changes more than the rates clears the filters' history.
        syn123_setup_resample(handle, 0, 0, 0, 0, 0);
        return syn123_setup_resample(handle, fromRate, toRate, channelCount, 0, 0) == SYN123_OK;
    }

} // namespace

std::unique_ptr<SampleRateConverter> SampleRateConverter::create(int fromRate, int toRate, int channelCount)
{
    if (fromRate <= 0 || toRate <= 0 || channelCount <= 0)
        return nullptr;
    int error = SYN123_OK;
    syn123_struct* handle = syn123_new(toRate, channelCount, MPG123_ENC_FLOAT_32, 0, &error);
    if (!handle)
        return nullptr;
    if (!restartResampler(handle, fromRate, toRate, channelCount)) {
        syn123_del(handle);
        return nullptr;
    }
    return std::unique_ptr<SampleRateConverter>(new SampleRateConverter(handle, fromRate, toRate, channelCount));
}

SampleRateConverter::SampleRateConverter(syn123_struct* handle, int fromRate, int toRate, int channelCount)
    : m_handle(handle)
    , m_fromRate(fromRate)
    , m_toRate(toRate)
    , m_channelCount(channelCount)
{
    const int common = std::gcd(fromRate, toRate);
    m_inputStep = fromRate / common;
    m_outputStep = toRate / common;
    m_settlingFrames
        = qint64(syn123_resample_history(fromRate, toRate, 0)) + qint64(fromRate) * settlingMilliseconds / 1000;
}

SampleRateConverter::~SampleRateConverter()
{
    syn123_del(m_handle);
}

void SampleRateConverter::restart()
{
    restartResampler(m_handle, m_fromRate, m_toRate, m_channelCount);
}

void SampleRateConverter::convert(const qint16* input, qint64 frames, std::vector<qint16>& output)
{
    const size_t samples = size_t(frames) * size_t(m_channelCount);
    m_input.resize(samples);
    syn123_conv(m_input.data(), MPG123_ENC_FLOAT_32, samples * sizeof(float), const_cast<qint16*>(input),
        MPG123_ENC_SIGNED_16, samples * sizeof(qint16), nullptr, nullptr, nullptr);
    m_output.resize(syn123_resample_count(m_fromRate, m_toRate, size_t(frames)) * size_t(m_channelCount));
    const size_t converted = syn123_resample(m_handle, m_output.data(), m_input.data(), size_t(frames));
    const size_t before = output.size();
    output.resize(before + converted * size_t(m_channelCount));
    syn123_conv(output.data() + before, MPG123_ENC_SIGNED_16, converted * size_t(m_channelCount) * sizeof(qint16),
        m_output.data(), MPG123_ENC_FLOAT_32, converted * size_t(m_channelCount) * sizeof(float), nullptr, nullptr,
        nullptr);
}

} // namespace platform
