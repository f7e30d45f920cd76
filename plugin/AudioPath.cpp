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

    prepareClipperStates (clipper, oversampledRate);
    prepareClipperStates (previousClipper, oversampledRate);
    lastClipMode = -1;
    crossfadeCount = 0;
    crossfadeLength = clipperCrossfadeLength (oversampledRate);

    // Loudness is measured on the raw input at the host rate and on the
    // engine's output at the oversampled rate.
    designKWeighting (kwInputL, sampleRate);
    designKWeighting (kwInputR, sampleRate);
    designKWeighting (kwOutputL, oversampledRate);
    designKWeighting (kwOutputR, oversampledRate);
    inputPower.prepare (sampleRate, gainmatch::powerTimeConstant);
    outputPower.prepare (oversampledRate, gainmatch::powerTimeConstant);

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
float sanitiseParameterValue (float value, float lower, float upper) noexcept
{
    if (std::isnan (value))
        return lower;
    if (std::isinf (value))
        return value > 0.0f ? upper : lower;
    return value;
}

//==============================================================================
void AudioPath::renderBlock (juce::AudioBuffer<float>& buffer, const EngineParams& p) noexcept
{
    const int n = buffer.getNumSamples();
    jassert (buffer.getNumChannels() >= 2 && n <= maxBlock);
    if (n <= 0)
        return;

    buffer.setNotClear();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    inputGainSmoother.target = dbToGain (p.inputGainDb);
    outputGainSmoother.target = dbToGain (p.outputGainDb);
    clipMixSmoother.target = p.clip ? 1.0f : 0.0f;
    clipActive = p.clip;
    wetSmoother.target = p.bypass ? 0.0f : 1.0f;

    applyClipperSettings (clipper, previousClipper, lastClipMode, crossfadeCount, crossfadeLength,
                          firstBlock, p.clipMode, p.clipSoftness);

    if (firstBlock)
    {
        inputGainSmoother.jumpToTarget();
        outputGainSmoother.jumpToTarget();
        clipMixSmoother.jumpToTarget();
        wetSmoother.jumpToTarget();
        gainMatchSmoother.target = p.gainMatch ? amountMakeupGain (p.amount) : 1.0f;
        gainMatchSmoother.jumpToTarget();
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
    {
        float* dryL = dryDelay.getWritePointer (0);
        float* dryR = dryDelay.getWritePointer (1);
        int w = dryWriteIndex;
        for (int i = 0; i < n; ++i)
        {
            dryL[w] = left[i];
            dryR[w] = right[i];
            if (++w == ringLength)
                w = 0;
        }
    }

    // The gain match compares against the raw input: a raised input gain
    // counts as a louder output.
    if (p.gainMatch)
    {
        for (int i = 0; i < n; ++i)
        {
            const double kl = kwInputL.process ((double) left[i]);
            const double kr = kwInputR.process ((double) right[i]);
            inputLevel[(size_t) i] = (float) std::sqrt ((kl * kl + kr * kr) * 0.5);
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const float g = inputGainSmoother.step();
        left[i] *= g;
        right[i] *= g;
    }

    updateMeterEnvelopes (inputMeter, left, right, n, inputMeanSquareL, inputMeanSquareR, sampleRate);

    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), 2, (size_t) n);
    juce::dsp::AudioBlock<float> block = oversampler != nullptr
                                             ? oversampler->processSamplesUp (hostBlock)
                                             : hostBlock;
    const int frames = (int) block.getNumSamples();
    float* upL = block.getChannelPointer (0);
    float* upR = block.getChannelPointer (1);

    {
        double* inL = engineIn[0].data();
        double* inR = engineIn[1].data();
        float peak = 0.0f;
        for (int j = 0; j < frames; ++j)
        {
            peak = std::max (peak, std::max (std::abs (upL[j]), std::abs (upR[j])));
            inL[j] = dcBlockerL.process ((double) upL[j]);
            inR[j] = dcBlockerR.process ((double) upR[j]);
        }
        dcBlockerL.flushDenormals();
        dcBlockerR.flushDenormals();
        raiseTruePeak (inputMeter, peak);
    }

    runEngine (targetAmount, frames);

    // Static make-up for this chunk's amount; the measured correction rides
    // on top of it.
    float makeup = 1.0f;
    if (p.gainMatch)
    {
        makeup = amountMakeupGain (smoothedAmount);
    }
    else
    {
        gainMatchSmoother.target = 1.0f;
        gainMatchCounter = 0;
    }

    {
        const double* outL = engineOut[0].data();
        const double* outR = engineOut[1].data();
        const int updateInterval = gainmatch::updateInterval * factor;
        const int factorMask = factor - 1;
        float peak = 0.0f;

        for (int j = 0; j < frames; ++j)
        {
            if (p.gainMatch)
            {
                if ((j & factorMask) == 0)
                {
                    const double e = (double) inputLevel[(size_t) (j >> stages)];
                    inputPower.step (e * e);
                }
                const double kl = kwOutputL.process (outL[j]);
                const double kr = kwOutputR.process (outR[j]);
                outputPower.step ((kl * kl + kr * kr) * 0.5);

                if (++gainMatchCounter >= updateInterval)
                {
                    gainMatchCounter = 0;
                    gainMatchSmoother.target = gainMatchCorrection (inputPower.power, outputPower.power, makeup) * makeup;
                }
            }

            const float gm = gainMatchSmoother.step();
            const float og = outputGainSmoother.step();
            const float mix = clipMixSmoother.step();

            float l = (float) outL[j] * gm * og;
            float r = (float) outR[j] * gm * og;

            if (mix > 0.0f)
                clipStereoSample (clipper, previousClipper, crossfadeCount, crossfadeLength, mix, l, r);
            else
                crossfadeCount = 0;

            upL[j] = l;
            upR[j] = r;
            peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
        }
        raiseTruePeak (outputMeter, peak);
    }

    for (auto* kw : { &kwInputL, &kwInputR, &kwOutputL, &kwOutputR })
        flushDenormals (*kw);
    inputPower.flushDenormals();
    outputPower.flushDenormals();
    flushClipperDenormals (clipper);
    flushClipperDenormals (previousClipper);

    if (oversampler != nullptr)
        oversampler->processSamplesDown (hostBlock);

    // The Clip switch is a promise of 0 dBFS: the downsampling filters can
    // overshoot what the clipper produced, so the host-rate result is limited
    // too, from the first chunk, whatever the clipper's fade-in.
    if (clipActive)
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = juce::jlimit (-1.0f, 1.0f, left[i]);
            right[i] = juce::jlimit (-1.0f, 1.0f, right[i]);
        }
    }

    {
        const float* dryL = dryDelay.getReadPointer (0);
        const float* dryR = dryDelay.getReadPointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float w = wetSmoother.step();
            if (w < 1.0f)
            {
                int d = (dryWriteIndex + i - latency) % ringLength;
                if (d < 0)
                    d += ringLength;
                left[i] = (1.0f - w) * dryL[d] + w * left[i];
                right[i] = (1.0f - w) * dryR[d] + w * right[i];
            }
        }
    }

    dryWriteIndex = (dryWriteIndex + n) % ringLength;

    updateMeterEnvelopes (outputMeter, left, right, n, outputMeanSquareL, outputMeanSquareR, sampleRate);
}

void AudioPath::runEngine (float targetAmount, int frames) noexcept
{
    if (smoothedAmount == targetAmount)
    {
        processEngine (0, frames);
        return;
    }

    // While the amount moves, the engine runs in sub-blocks of two host-rate
    // samples so each new value reaches it before the audio it belongs to.
    const float c = (float) (1.0 - std::exp (-2.0 / (0.05 * sampleRate)));
    const int step = 2 * factor;
    for (int offset = 0; offset < frames; offset += step)
    {
        const float stepped = smoothedAmount + (targetAmount - smoothedAmount) * c;
        // At high host rates the step is so small that, near the target, it
        // rounds back onto the current value before the 0.02 snap is reached;
        // without the second test the amount would never arrive and the
        // engine would stay in sub-blocks for good.
        if (std::abs (targetAmount - stepped) < 0.02f || stepped == smoothedAmount)
            smoothedAmount = targetAmount;
        else
            smoothedAmount = stepped;

        if (smoothedAmount != lastSentAmount)
        {
            sendAmount (smoothedAmount);
            lastSentAmount = smoothedAmount;
        }
        processEngine (offset, std::min (step, frames - offset));
    }
}
