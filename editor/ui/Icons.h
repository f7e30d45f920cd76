#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

/** The built-in line icons, each on a 24 x 24 grid (y down). An id the set
    does not hold gives an empty path. */
juce::Path makeIconPath (int iconId);

/** Strokes icon `iconId` scaled uniformly and centred in `area`, in the
    context's current colour or fill. */
void drawIcon (juce::Graphics& g, int iconId, juce::Rectangle<float> area, float strokeScale);

} // namespace tlwk::ui
