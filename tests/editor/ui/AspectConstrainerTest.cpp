/*
 * Tests that checkBounds rewrites a proposed rectangle in place so it keeps the fixed aspect
 * ratio, lets the dragged edge set the size and keeps the opposite edges put, and clamps to the
 * size limits. A constrainer with no ratio set only clamps.
 */
#include "ui/AspectConstrainer.h"

#include <gtest/gtest.h>

using tlwk::ui::AspectConstrainer;

TEST (AspectConstrainer, KeepsRatioAndTheDraggedEdgesOpposite)
{
    AspectConstrainer c;
    c.setFixedAspectRatio (712.0 / 560.0);
    c.setSizeLimits (356, 280, 1424, 1120);
    const juce::Rectangle<int> previous (100, 100, 712, 560);

    struct Case { juce::Rectangle<int> proposed; bool top, left, bottom, right; juce::Rectangle<int> expected; };
    // Worked case: dragging the top-left corner to width 762 gives height 762 × 560 / 712 ≈ 599.
    // The bottom stays at 660, so y becomes 661 − 599 − 1 = 61.
    const Case cases[] = {
        // Right edge: width leads, height follows.
        { { 100, 100, 890, 560 }, false, false, false, true, { 100, 100, 890, 700 } },
        // Bottom edge only: width follows the height.
        { { 100, 100, 712, 700 }, false, false, true, false, { 100, 100, 890, 700 } },
        // Left edge: the right edge stays at 812.
        { { 0, 100, 812, 560 }, false, true, false, false, { 0, 100, 812, 639 } },
        // Top-left corner: right and bottom edges stay.
        { { 50, 50, 762, 610 }, true, true, false, false, { 50, 61, 762, 599 } },
        // Limits.
        { { 100, 100, 100, 560 }, false, false, false, true, { 100, 100, 356, 280 } },
        { { 100, 100, 5000, 560 }, false, false, false, true, { 100, 100, 1424, 1120 } },
    };

    for (const auto& k : cases)
    {
        auto bounds = k.proposed;
        c.checkBounds (bounds, previous, {}, k.top, k.left, k.bottom, k.right);
        EXPECT_EQ (bounds, k.expected) << k.proposed.toString();
    }

    AspectConstrainer free;
    free.setSizeLimits (100, 100, 200, 200);
    // Without a ratio, width 300 clamps to 200 and height 50 to 100, each on its own.
    juce::Rectangle<int> b (5, 6, 300, 50);
    free.checkBounds (b, previous, {}, false, false, false, true);
    EXPECT_EQ (b, juce::Rectangle<int> (5, 6, 200, 100));
}
