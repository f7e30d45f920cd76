// Prints the memory one sound-engine instance (core object + top patcher)
// holds once prepared, at 48 kHz times each oversampling factor with a host
// block of 2048 samples (so the engine block is 2048 x factor). A figure,
// never a pass or fail.
//
// Every engine allocation goes through the platform object; this program
// installs one that keeps the size of each live block.

#include "patcher/TopPatcher.h"
#include "runtime/CoreObject.h"
#include "runtime/PlatformInterface.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace
{
class MeasuringPlatform : public Kiln::PlatformInterfaceStdLib
{
public:
    void* malloc (std::size_t size) override { return note (std::malloc (size), size); }
    void* calloc (std::size_t count, std::size_t size) override { return note (std::calloc (count, size), count * size); }
    void* realloc (void* ptr, std::size_t size) override
    {
        forget (ptr);
        return note (std::realloc (ptr, size), size);
    }
    void free (void* ptr) override
    {
        forget (ptr);
        std::free (ptr);
    }

    std::size_t live = 0;
    std::size_t asked = 0;

private:
    void* note (void* p, std::size_t size)
    {
        if (p != nullptr)
        {
            sizes[p] = size;
            live += size;
            asked += size;
        }
        return p;
    }
    void forget (void* p)
    {
        if (auto it = sizes.find (p); it != sizes.end())
        {
            live -= it->second;
            sizes.erase (it);
        }
    }
    std::unordered_map<void*, std::size_t> sizes;
};

double mib (std::size_t bytes) { return static_cast<double> (bytes) / (1024.0 * 1024.0); }
} // namespace

int main()
{
    MeasuringPlatform platform;
    Kiln::setPlatform (&platform);

    std::printf ("factor  engine rate  engine block  asked when preparing        held through the platform after preparing\n");
    for (int factor : { 1, 2, 4, 8, 16 })
    {
        {
            Kiln::CoreObject core (Kiln::UniquePatcherPtr (new Kiln::TopPatcher()));
            const std::size_t askedBefore = platform.asked;
            core.prepareToProcess (48000.0 * factor, static_cast<Kiln::Index> (2048 * factor));
            const std::size_t asked = platform.asked - askedBefore;
            std::printf ("%4dx  %9.0f Hz  %12d  %10zu B (%6.3f MiB)  %10zu B (%6.3f MiB)\n", factor, 48000.0 * factor,
                         2048 * factor, asked, mib (asked), platform.live, mib (platform.live));
        }
    }

    Kiln::setPlatform (&Kiln::getStdLibPlatform());
    return 0;
}
