#include "QuorvaneTypefaces.h"

#include "QuorvaneFonts.h"

namespace
{
    juce::Typeface::Ptr load (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    // Held until the framework shuts down, not until the process ends: the
    // faces' glyph caches must go while the framework is still there (its
    // leak detector reports whatever outlives it), and a host that starts the
    // framework again loads them afresh.
    struct LoadedFaces : private juce::DeletedAtShutdown
    {
        LoadedFaces()
            : faces { load (QuorvaneFonts::InterRegular_otf, QuorvaneFonts::InterRegular_otfSize),
                      load (QuorvaneFonts::InterSemiBold_otf, QuorvaneFonts::InterSemiBold_otfSize),
                      load (QuorvaneFonts::InterDisplayRegular_otf, QuorvaneFonts::InterDisplayRegular_otfSize),
                      load (QuorvaneFonts::InterDisplaySemiBold_otf, QuorvaneFonts::InterDisplaySemiBold_otfSize) }
        {
        }

        ~LoadedFaces() override { clearSingletonInstance(); }

        tlwk::ui::EmbeddedTypefaces faces;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (LoadedFaces)
    };

    JUCE_IMPLEMENT_SINGLETON (LoadedFaces)
}

const tlwk::ui::EmbeddedTypefaces& quorvaneTypefaces()
{
    return LoadedFaces::getInstance()->faces;
}
