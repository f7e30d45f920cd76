#include "SoundEngine.h"
#include "RecordingSoundEngine.h"

namespace
{
    SoundEngineFactory& installedFactory()
    {
        static SoundEngineFactory factory;
        return factory;
    }
}

std::unique_ptr<SoundEngine> createSoundEngine()
{
    if (auto& factory = installedFactory())
        return factory();

    // Until the Kiln engine is wired in, the audio passes through unchanged.
    return std::make_unique<RecordingSoundEngine>();
}

void setSoundEngineFactory (SoundEngineFactory factory)
{
    installedFactory() = std::move (factory);
}
