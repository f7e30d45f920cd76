#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

/** Keeps the window at its fixed aspect ratio while the user resizes it. */
class AspectConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;
};

} // namespace tlwk::ui
