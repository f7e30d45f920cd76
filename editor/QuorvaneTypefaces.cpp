#include "QuorvaneTypefaces.h"

#include "QuorvaneFonts.h"

namespace
{
    juce::Typeface::Ptr load (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
}

const tlwk::ui::EmbeddedTypefaces& quorvaneTypefaces()
{
    static const tlwk::ui::EmbeddedTypefaces faces {
        load (QuorvaneFonts::InterRegular_otf, QuorvaneFonts::InterRegular_otfSize),
        load (QuorvaneFonts::InterSemiBold_otf, QuorvaneFonts::InterSemiBold_otfSize),
        load (QuorvaneFonts::InterDisplayRegular_otf, QuorvaneFonts::InterDisplayRegular_otfSize),
        load (QuorvaneFonts::InterDisplaySemiBold_otf, QuorvaneFonts::InterDisplaySemiBold_otfSize),
    };
    return faces;
}
