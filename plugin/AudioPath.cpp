#include "AudioPath.h"
#include <algorithm>
#include <cmath>

namespace
{
    void resetSmoother (OnePoleSmoother& s, double rate, double timeConstantSeconds, float start) noexcept
    {
        s.sampleRate = rate;
        s.coefficient = (float) std::exp (-1.0 / (rate * timeConstantSeconds));
        s.current = start;
        s.target = start;
    }

    float dbToGain (float db) noexcept
    {
        return std::pow (10.0f, db * 0.05f);
    }
}

AudioPath::AudioPath() : AudioPath (createSoundEngine()) {}

AudioPath::AudioPath (std::unique_ptr<SoundEngine> soundEngine)
    : engine (std::move (soundEngine))
{
    jassert (engine != nullptr);
}

AudioPath::~AudioPath() = default;

//==============================================================================
void AudioPath::prepareAudioPath (double newSampleRate, int maximumChunkSize, int oversamplingIndex)
{
    sampleRate = newSampleRate;
    maxBlock = std::max (16, maximumChunkSize);

    if (oversamplingIndex < 0)
    {
        stages = 0;
        factor = 1;
    }
    else
    {
        stages = std::min (oversamplingIndex, maxStages);
        factor = 1 << stages;
    }

    if (stages > 0)
    {
        // Integer latency: the framework adds a fractional delay so the whole
        // chain delays by a whole number of host samples, which the dry path
        // of the bypass can then match exactly.
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            2, (size_t) stages,
            juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
            true, true);
        oversampler->initProcessing ((size_t) maxBlock);
        latency = (int) oversampler->getLatencyInSamples();
    }
    else
    {
        oversampler.reset();
        latency = 0;
    }

    const double oversampledRate = sampleRate * factor;
    const int frames = maxBlock * factor;

    prepareEngine (oversampledRate, frames);
    lastSentAmount = -1.0f;

    for (auto* side : { &engineIn, &engineOut })
        for (auto& channel : *side)
            channel.assign ((size_t) frames, 0.0);
    inputLevel.assign ((size_t) maxBlock, 0.0f);
    gainMatchCounter = 0;

    const double dcCoefficient = std::exp (-2.0 * juce::MathConstants<double>::pi * 5.0 / oversampledRate);
    for (auto* dc : { &dcBlockerL, &dcBlockerR })
        *dc = DcBlocker { dcCoefficient, 0.0, 0.0 };

    resetSmoother (inputGainSmoother, sampleRate, 0.025, 1.0f);
    resetSmoother (outputGainSmoother, oversampledRate, 0.025, 1.0f);
    resetSmoother (clipMixSmoother, oversampledRate, 0.02, 0.0f);
    resetSmoother (wetSmoother, sampleRate, 0.02, 1.0f);
    resetSmoother (gainMatchSmoother, oversampledRate, 0.4, 1.0f);

    lastClipMode = -1;
    crossfadeCount = 0;
    crossfadeLength = std::max (1, (int) (0.02 * oversampledRate));

    inputPower.power = 0.0;
    outputPower.power = 0.0;

    dryDelay.setSize (2, maxBlock + latency + 1);
    dryDelay.clear();
    dryWriteIndex = 0;

    firstBlock = true;
}

//==============================================================================
void AudioPath::prepareEngine (double oversampledRate, int frames)
{
    engine->prepareToProcess (oversampledRate, frames, true);
    engineParamIndex = engine->getParameterIndexForId ("quorvane");
}

void AudioPath::sendAmount (float value) noexcept
{
    engine->setParameterValue (engineParamIndex, (double) value, 0.0);
}

void AudioPath::processEngine (int offset, int frames) noexcept
{
    const double* inputs[] = { engineIn[0].data() + offset, engineIn[1].data() + offset };
    double* outputs[] = { engineOut[0].data() + offset, engineOut[1].data() + offset };
    engine->process (inputs, 2, outputs, 2, frames);
}

//==============================================================================
void AudioPath::renderBlock (juce::AudioBuffer<float>& buffer, const EngineParams& p) noexcept
{
    const int n = buffer.getNumSamples();
    jassert (buffer.getNumChannels() >= 2 && n <= maxBlock);

    buffer.setNotClear();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    inputGainSmoother.target = dbToGain (p.inputGainDb);
    outputGainSmoother.target = dbToGain (p.outputGainDb);
    wetSmoother.target = p.bypass ? 0.0f : 1.0f;

    if (firstBlock)
    {
        inputGainSmoother.current = inputGainSmoother.target;
        outputGainSmoother.current = outputGainSmoother.target;
        wetSmoother.current = wetSmoother.target;
        firstBlock = false;
    }

    const float targetAmount = juce::jlimit (0.0f, 100.0f, p.amount);
    if (lastSentAmount < 0.0f)
    {
        smoothedAmount = targetAmount;
        sendAmount (targetAmount);
        lastSentAmount = targetAmount;
    }

    // The raw input, before any gain, feeds the latency-aligned bypass.
    const int ringLength = dryDelay.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        const int w = (dryWriteIndex + i) % ringLength;
        dryDelay.setSample (0, w, left[i]);
        dryDelay.setSample (1, w, right[i]);
    }

    for (int i = 0; i < n; ++i)
    {
        const float g = inputGainSmoother.step();
        left[i] *= g;
        right[i] *= g;
    }

    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), 2, (size_t) n);
    juce::dsp::AudioBlock<float> block = oversampler != nullptr
                                             ? oversampler->processSamplesUp (hostBlock)
                                             : hostBlock;
    const int frames = (int) block.getNumSamples();

    for (int j = 0; j < frames; ++j)
    {
        engineIn[0][(size_t) j] = dcBlockerL.process ((double) block.getSample (0, j));
        engineIn[1][(size_t) j] = dcBlockerR.process ((double) block.getSample (1, j));
    }
    for (auto* dc : { &dcBlockerL, &dcBlockerR })
        if (std::abs (dc->y1) < 1.0e-30)
            dc->y1 = 0.0;

    if (smoothedAmount == targetAmount)
    {
        processEngine (0, frames);
    }
    else
    {
        // While the amount moves, the engine runs in sub-blocks of two
        // host-rate samples so each new value reaches it before the audio
        // it belongs to.
        const float c = (float) (1.0 - std::exp (-2.0 / (0.05 * sampleRate)));
        const int step = 2 * factor;
        for (int offset = 0; offset < frames; offset += step)
        {
            smoothedAmount = smoothedAmount + (targetAmount - smoothedAmount) * c;
            if (std::abs (targetAmount - smoothedAmount) < 0.02f)
                smoothedAmount = targetAmount;
            if (smoothedAmount != lastSentAmount)
            {
                sendAmount (smoothedAmount);
                lastSentAmount = smoothedAmount;
            }
            processEngine (offset, std::min (step, frames - offset));
        }
    }

    for (int j = 0; j < frames; ++j)
    {
        const float og = outputGainSmoother.step();
        block.setSample (0, j, (float) engineOut[0][(size_t) j] * og);
        block.setSample (1, j, (float) engineOut[1][(size_t) j] * og);
    }

    if (oversampler != nullptr)
        oversampler->processSamplesDown (hostBlock);

    for (int i = 0; i < n; ++i)
    {
        const float w = wetSmoother.step();
        if (w < 1.0f)
        {
            int d = (dryWriteIndex + i - latency) % ringLength;
            if (d < 0)
                d += ringLength;
            left[i] = (1.0f - w) * dryDelay.getSample (0, d) + w * left[i];
            right[i] = (1.0f - w) * dryDelay.getSample (1, d) + w * right[i];
        }
    }

    dryWriteIndex = (dryWriteIndex + n) % ringLength;
}
