#pragma once
#include "DspTypes.h"
#include "SoundEngine.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <memory>
#include <vector>

// The parameter values of one host block, read once by the processor.
struct EngineParams
{
    float amount = 0.0f;        // "quorvane", 0..100
    float inputGainDb = 0.0f;
    float outputGainDb = 0.0f;
    bool gainMatch = true;
    bool clip = false;
    float clipSoftness = 0.5f;  // "ClipKnee" / 100
    int clipMode = 0;
    bool bypass = false;
};

// The snapshot must hold finite values: a NaN from a host would otherwise
// stay in the smoothers until the next preparation (and a NaN amount never
// equals its smoothed value, so it would be re-sent every sub-block). NaN
// becomes the parameter's lower bound, infinities its bounds.
float sanitiseParameterValue (float value, float lower, float upper) noexcept;

// The signal chain run on every chunk: dry copy for the bypass, input gain,
// meters, oversampling, the sound engine with its smoothed amount, gain
// match, output gain, clipper, bypass crossfade.
class AudioPath
{
public:
    static constexpr int maxStages = 4;

    // The engine comes from createSoundEngine() unless one is given.
    AudioPath();
    explicit AudioPath (std::unique_ptr<SoundEngine> soundEngine);
    ~AudioPath();

    // Set-up thread, or message thread while processing is suspended; never
    // while renderBlock runs. A negative index means no oversampling, indices
    // above 4 are treated as 4.
    void prepareAudioPath (double newSampleRate, int maximumChunkSize, int oversamplingIndex);

    // Audio thread. Processes a 2-channel buffer of at most maxBlock samples
    // in place.
    void renderBlock (juce::AudioBuffer<float>& buffer, const EngineParams& p) noexcept;

    int getLatency() const noexcept { return latency; }
    int getStages() const noexcept { return stages; }
    int getFactor() const noexcept { return factor; }
    int getMaxBlock() const noexcept { return maxBlock; }
    double getSampleRate() const noexcept { return sampleRate; }
    SoundEngine& getEngine() noexcept { return *engine; }

    MeterData inputMeter;
    MeterData outputMeter;

private:
    // Sound-engine stage: the only calls into the engine.
    void prepareEngine (double oversampledRate, int frames);
    void sendAmount (float value) noexcept;
    // False when the engine threw: the block's engine output then counts as
    // silence (engineFailed).
    bool processEngine (int offset, int frames) noexcept;
    // Runs the engine over the chunk's frames, moving the amount towards
    // its target along the 50 ms curve while it differs.
    void runEngine (float targetAmount, int frames) noexcept;
    // The oversampled output loop (gain match, output gain, clipper); both
    // return the chunk's largest output magnitude for the true-peak hold.
    float renderOutput (bool gainMatch, float makeup, float* upL, float* upR, int frames) noexcept;
    float renderOutputWithCrossfade (bool gainMatch, float makeup, float* upL, float* upR, int frames) noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 512;
    int stages = 3;
    int factor = 8;
    int latency = 0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    std::unique_ptr<SoundEngine> engine;
    SoundEngine::ParameterIndex engineParamIndex = 0;
    float lastSentAmount = -1.0f;
    float smoothedAmount = 0.0f;

    DcBlocker dcBlockerL, dcBlockerR;

    OnePoleSmoother inputGainSmoother;
    OnePoleSmoother outputGainSmoother;
    OnePoleSmoother wetSmoother;
    OnePoleSmoother gainMatchSmoother;

    KWeightingFilter kwInputL, kwInputR;
    KWeightingFilter kwOutputL, kwOutputR;
    PowerFollower inputPower, outputPower;

    std::array<ClipperState, 2> clipper;
    std::array<ClipperState, 2> previousClipper;
    OnePoleSmoother clipMixSmoother;
    int lastClipMode = -1;
    int crossfadeCount = 0;
    int crossfadeLength = 1;

    juce::AudioBuffer<float> dryDelay { 2, 0 };
    int dryWriteIndex = 0;

    std::array<std::vector<double>, 2> engineIn;
    std::array<std::vector<double>, 2> engineOut;
    std::vector<float> inputLevel;
    int gainMatchCounter = 0;

    float inputMeanSquareL = 0.0f, inputMeanSquareR = 0.0f;
    float outputMeanSquareL = 0.0f, outputMeanSquareR = 0.0f;

    bool firstBlock = true;
    bool clipActive = false;
    bool engineFailed = false;   // the engine threw during this block

    JUCE_DECLARE_NON_COPYABLE (AudioPath)
};
