#pragma once
#include "SoundEngine.h"
#include <memory>

namespace Kiln { class CoreObject; }

// The real sound engine behind the audio path's engine interface: a Kiln
// core object built with a new top patcher. The engine owns and initialises
// the patcher at construction, so an audio path that is never prepared
// still carries a complete engine.
class KilnSoundEngine : public SoundEngine
{
public:
    KilnSoundEngine();
    ~KilnSoundEngine() override;

    void prepareToProcess (double sampleRate, int maxBlockSize, bool force) override;
    ParameterIndex getParameterIndexForId (const char* id) override;
    void setParameterValue (ParameterIndex index, double value, double time) override;
    void process (const double* const* inputs, int numInputs,
                  double* const* outputs, int numOutputs,
                  int numFrames) override;

    Kiln::CoreObject& getCore() noexcept { return *core; }

private:
    std::unique_ptr<Kiln::CoreObject> core;
};
