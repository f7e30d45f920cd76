#include "AudioPath.h"
#include "StereoDsp.h"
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

bool AudioPath::processEngine (int offset, int frames) noexcept
{
    const double* inputs[] = { engineIn[0].data() + offset, engineIn[1].data() + offset };
    double* outputs[] = { engineOut[0].data() + offset, engineOut[1].data() + offset };
    // The engine catches nothing of its own; an exception leaving it here
    // would end the host's process. It restores its own state on the way out,
    // so only this block's engine output is lost: the caller puts silence in
    // its place and the next block runs the engine as usual. The catch
    // allocates, locks and logs nothing. The throw itself does allocate (the
    // C++ runtime allocates the exception object), so only an engine that is
    // already failing costs an allocation here, never a block that runs as it
    // should.
    try
    {
        engine->process (inputs, 2, outputs, 2, frames);
        return true;
    }
    catch (...)
    {
        engineFailed = true;
        return false;
    }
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
        // Filter states work on local copies inside the oversampled loops:
        // written through `this` they might alias the double buffers, and the
        // compiler would have to round-trip every state through memory.
        double* inL = engineIn[0].data();
        double* inR = engineIn[1].data();
        stereo::DcBlockerPair dc (dcBlockerL, dcBlockerR);
        float peak = 0.0f;
        for (int j = 0; j < frames; ++j)
        {
            peak = std::max (peak, std::max (std::abs (upL[j]), std::abs (upR[j])));
            const __m128d y = dc.process (stereo::pair ((double) upL[j], (double) upR[j]));
            inL[j] = stereo::lane0 (y);
            inR[j] = stereo::lane1 (y);
        }
        dc.store (dcBlockerL, dcBlockerR);
        dcBlockerL.flushDenormals();
        dcBlockerR.flushDenormals();
        raiseTruePeak (inputMeter, peak);
    }

    runEngine (targetAmount, frames);

    // A failed engine call leaves its output buffers half written: only the
    // engine's contribution to this block is lost, so the rest of the chain
    // (gain match, clipper, downsampling, the bypass crossfade with its dry
    // signal) runs on silence in its place.
    if (engineFailed)
    {
        for (auto& out : engineOut)
            std::fill (out.begin(), out.begin() + frames, 0.0);
        engineFailed = false;
    }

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
        const float peak = crossfadeCount > 0 ? renderOutputWithCrossfade (p.gainMatch, makeup, upL, upR, frames)
                                              : renderOutput (p.gainMatch, makeup, upL, upR, frames);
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

// The general form of the output loop, with the previous character still
// fading out; runs only for the 20 ms after a "ClipMode" change.
float AudioPath::renderOutputWithCrossfade (bool gainMatch, float makeup, float* upL, float* upR, int frames) noexcept
{
    const double* outL = engineOut[0].data();
    const double* outR = engineOut[1].data();
    const float* level = inputLevel.data();
    const int updateInterval = gainmatch::updateInterval * factor;
    const int factorMask = factor - 1;

    KWeightingFilter kwL = kwOutputL, kwR = kwOutputR;
    PowerFollower inPower = inputPower, outPower = outputPower;
    OnePoleSmoother gmSmoother = gainMatchSmoother, ogSmoother = outputGainSmoother, mixSmoother = clipMixSmoother;
    ClipperPair current = clipper, previous = previousClipper;
    int counter = gainMatchCounter, fadeCount = crossfadeCount;
    const int fadeLength = crossfadeLength;
    float peak = 0.0f;

    for (int j = 0; j < frames; ++j)
    {
        if (gainMatch)
        {
            if ((j & factorMask) == 0)
            {
                const double e = (double) level[j >> stages];
                inPower.step (e * e);
            }
            const double kl = kwL.process (outL[j]);
            const double kr = kwR.process (outR[j]);
            outPower.step ((kl * kl + kr * kr) * 0.5);

            if (++counter >= updateInterval)
            {
                counter = 0;
                gmSmoother.target = gainMatchCorrection (inPower.power, outPower.power, makeup) * makeup;
            }
        }

        const float gm = gmSmoother.step();
        const float og = ogSmoother.step();
        const float mix = mixSmoother.step();

        float l = (float) outL[j] * gm * og;
        float r = (float) outR[j] * gm * og;

        if (mix > 0.0f)
            clipStereoSample (current, previous, fadeCount, fadeLength, mix, l, r);
        else
            fadeCount = 0;

        upL[j] = l;
        upR[j] = r;
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
    }

    kwOutputL = kwL;
    kwOutputR = kwR;
    inputPower = inPower;
    outputPower = outPower;
    gainMatchSmoother = gmSmoother;
    outputGainSmoother = ogSmoother;
    clipMixSmoother = mixSmoother;
    clipper = current;
    previousClipper = previous;
    gainMatchCounter = counter;
    crossfadeCount = fadeCount;
    return peak;
}

// The usual output loop: gain match measurement and gain, output gain and the
// current clipper character, both channels at once.
float AudioPath::renderOutput (bool gainMatch, float makeup, float* upL, float* upR, int frames) noexcept
{
    const double* outL = engineOut[0].data();
    const double* outR = engineOut[1].data();
    const float* level = inputLevel.data();
    const int updateInterval = gainmatch::updateInterval * factor;
    const int factorMask = factor - 1;

    stereo::KWeightingPair kw (kwOutputL, kwOutputR);
    stereo::ClipperPairVec clip (clipper);
    PowerFollower inPower = inputPower, outPower = outputPower;
    OnePoleSmoother gmSmoother = gainMatchSmoother, ogSmoother = outputGainSmoother, mixSmoother = clipMixSmoother;
    int counter = gainMatchCounter;
    const bool ogSettled = ogSmoother.current == ogSmoother.target;
    const bool mixSettled = mixSmoother.current == mixSmoother.target;
    float peak = 0.0f;

    for (int j = 0; j < frames; ++j)
    {
        const __m128d x = stereo::pair (outL[j], outR[j]);
        if (gainMatch)
        {
            if ((j & factorMask) == 0)
            {
                const double e = (double) level[j >> stages];
                inPower.step (e * e);
            }
            const __m128d k = kw.process (x);
            const __m128d k2 = _mm_mul_pd (k, k);
            outPower.step ((stereo::lane0 (k2) + stereo::lane1 (k2)) * 0.5);

            if (++counter >= updateInterval)
            {
                counter = 0;
                gmSmoother.target = gainMatchCorrection (inPower.power, outPower.power, makeup) * makeup;
            }
        }

        // A settled smoother would only return its target: skip the step.
        const float gm = gmSmoother.step();
        const float og = ogSettled ? ogSmoother.target : ogSmoother.step();
        const float mix = mixSettled ? mixSmoother.target : mixSmoother.step();

        float l = (float) outL[j] * gm * og;
        float r = (float) outR[j] * gm * og;

        if (mix > 0.0f)
        {
            const __m128d c = clip.process (stereo::pair ((double) l, (double) r));
            l = (float) stereo::lane0 (c) * mix + l * (1.0f - mix);
            r = (float) stereo::lane1 (c) * mix + r * (1.0f - mix);
        }

        upL[j] = l;
        upR[j] = r;
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
    }

    kw.store (kwOutputL, kwOutputR);
    clip.store (clipper);
    inputPower = inPower;
    outputPower = outPower;
    gainMatchSmoother = gmSmoother;
    outputGainSmoother = ogSmoother;
    clipMixSmoother = mixSmoother;
    gainMatchCounter = counter;
    return peak;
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
        if (! processEngine (offset, std::min (step, frames - offset)))
            return;   // the block is lost; the rest of it need not run
    }
}
