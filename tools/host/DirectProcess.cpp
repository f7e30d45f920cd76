#include "DirectProcess.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wconversion", "-Wsign-conversion", "-Wextra-semi", "-Wpedantic")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <vector>

bool processWithoutActivation (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize,
                               int numBlocks, juce::Array<float>& peaks, juce::String& error)
{
    using namespace Steinberg;

    // The hosting class hands out the plug-in's component as its platform data.
    auto* component = static_cast<Vst::IComponent*> (plugin.getPlatformSpecificData());
    Vst::IAudioProcessor* processor = nullptr;

    if (component == nullptr
        || component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk
        || processor == nullptr)
    {
        error = "the plug-in has no VST3 audio processor interface";
        return false;
    }

    struct Release
    {
        Vst::IAudioProcessor* p;
        ~Release() { p->release(); }
    } release { processor };

    // Buses switched on as every host does before processing (the output
    // would otherwise not be written back at all); the plug-in itself stays
    // inactive.
    if (component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk)
    {
        error = "activateBus refused";
        return false;
    }

    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = blockSize;
    setup.sampleRate = sampleRate;

    if (processor->setupProcessing (setup) != kResultOk)
    {
        error = "setupProcessing refused";
        return false;
    }

    // The plug-in's default layout: one stereo bus each way.
    constexpr int channels = 2;
    std::vector<std::vector<float>> in (channels, std::vector<float> ((size_t) blockSize));
    std::vector<std::vector<float>> out (channels, std::vector<float> ((size_t) blockSize));
    float* inPointers[channels] = { in[0].data(), in[1].data() };
    float* outPointers[channels] = { out[0].data(), out[1].data() };

    Vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = channels;
    inBus.channelBuffers32 = inPointers;
    outBus.numChannels = channels;
    outBus.channelBuffers32 = outPointers;

    for (int block = 0; block < numBlocks; ++block)
    {
        // A loud input, and an output holding stale data: whatever the
        // plug-in leaves there is what the host would play.
        for (int ch = 0; ch < channels; ++ch)
        {
            std::fill (in[(size_t) ch].begin(), in[(size_t) ch].end(), 0.5f);
            std::fill (out[(size_t) ch].begin(), out[(size_t) ch].end(), 1.0f);
        }

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;

        if (processor->process (data) != kResultOk)
        {
            error = "process refused block " + juce::String (block);
            return false;
        }

        float peak = 0.0f;
        for (const auto& channel : out)
            for (float v : channel)
                peak = std::max (peak, std::abs (v));
        peaks.add (peak);
    }

    return true;
}
