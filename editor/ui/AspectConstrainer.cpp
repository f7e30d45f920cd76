/*
 * Replaces the base class's bounds check during resizing so that the window keeps its fixed aspect
 * ratio. Width is the deciding dimension: it is clamped against both the width limits and the
 * height limits converted through the ratio, and height is then derived from it.
 */
#include "ui/AspectConstrainer.h"

namespace tlwk::ui
{

void AspectConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                     const juce::Rectangle<int>&, bool isStretchingTop, bool isStretchingLeft,
                                     bool isStretchingBottom, bool isStretchingRight)
{
    const double q = getFixedAspectRatio();

    // A ratio of zero or below means none is set, so each dimension is clamped on its own.
    if (q <= 0.0)
    {
        bounds.setSize (juce::jlimit (getMinimumWidth(), getMaximumWidth(), bounds.getWidth()),
                        juce::jlimit (getMinimumHeight(), getMaximumHeight(), bounds.getHeight()));
        return;
    }

    int w = bounds.getWidth();
    // When only the top or bottom edge is dragged, the width follows the new height; otherwise a
    // vertical drag would be undone by deriving height from the unchanged width.
    if ((isStretchingTop || isStretchingBottom) && ! (isStretchingLeft || isStretchingRight))
        w = juce::roundToInt (bounds.getHeight() * q);

    // The height limits are turned into width limits through the ratio. For example, with a ratio
    // of 712/560 and minimums of 498 by 392, 392 times the ratio gives 498, so lo is 498.
    const int lo = juce::jmax (getMinimumWidth(), juce::roundToInt (getMinimumHeight() * q));
    const int hi = juce::jmin (getMaximumWidth(), juce::roundToInt (getMaximumHeight() * q));
    w = w < lo ? lo : juce::jmin (hi, w);
    // Height is rounded from the final width, so it stays within a pixel of the ratio.
    const int h = juce::roundToInt (w / q);

    // When dragging the left or top edge, the opposite edge stays where it was.
    const int x = isStretchingLeft ? previous.getRight() - w : bounds.getX();
    const int y = isStretchingTop ? previous.getBottom() - h : bounds.getY();
    bounds = { x, y, w, h };
}

} // namespace tlwk::ui
