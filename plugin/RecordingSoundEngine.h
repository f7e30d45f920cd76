#pragma once
#include "SoundEngine.h"
#include <string>
#include <vector>

// A sound engine that passes its input straight to its output and logs every
// call, so tests can see exactly what the audio path asked of the engine.
// The log is allocated up front: recording on the audio thread never
// allocates; once full, further calls are only counted in droppedCalls.
class RecordingSoundEngine : public SoundEngine
{
public:
    enum class CallKind { prepare, lookUp, setValue, process };

    struct Call
    {
        CallKind kind;
        double sampleRate = 0.0;   // prepare
        int maxBlockSize = 0;      // prepare
        bool force = false;        // prepare
        ParameterIndex index = 0;  // setValue; result of lookUp
        double value = 0.0;        // setValue
        double time = 0.0;         // setValue
        int numFrames = 0;         // process
    };

    static constexpr ParameterIndex amountIndex = 0;

    explicit RecordingSoundEngine (size_t logCapacity = 1 << 16);

    void prepareToProcess (double sampleRate, int maxBlockSize, bool force) override;
    ParameterIndex getParameterIndexForId (const char* id) override;
    void setParameterValue (ParameterIndex index, double value, double time) override;
    void process (const double* const* inputs, int numInputs,
                  double* const* outputs, int numOutputs,
                  int numFrames) override;

    const std::vector<Call>& getCalls() const noexcept { return calls; }
    size_t getDroppedCalls() const noexcept { return droppedCalls; }
    void clearCalls() noexcept { calls.clear(); droppedCalls = 0; }

    // Ids asked for through getParameterIndexForId, in order (set-up thread).
    const std::vector<std::string>& getLookedUpIds() const noexcept { return lookedUpIds; }

    double getCurrentValue() const noexcept { return currentValue; }
    double getPreparedSampleRate() const noexcept { return preparedRate; }
    int getPreparedMaxBlockSize() const noexcept { return preparedMaxBlock; }

private:
    void record (const Call& call) noexcept;

    std::vector<Call> calls;
    size_t droppedCalls = 0;
    std::vector<std::string> lookedUpIds;
    double currentValue = 0.0;
    double preparedRate = 0.0;
    int preparedMaxBlock = 0;
};
