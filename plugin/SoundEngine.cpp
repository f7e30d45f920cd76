/*
 * Keeps one process-wide factory in a function-local static; createSoundEngine calls it when set
 * and otherwise builds a KilnSoundEngine.
 */
#include "SoundEngine.h"
#include "KilnSoundEngine.h"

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

    return std::make_unique<KilnSoundEngine>();
}

void setSoundEngineFactory (SoundEngineFactory factory)
{
    installedFactory() = std::move (factory);
}
