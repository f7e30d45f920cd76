/*
 * Checks the icon library through its two entry points: makeIconPath builds an outline on a 24 x
 * 24 grid for a numeric id, and drawIcon scales that grid into a target rectangle and strokes it.
 * Listed ids must give non-empty paths of real size inside the grid, and unlisted ids must give
 * empty paths that draw nothing. The gear's vertex layout is pinned point by point, and drawing
 * must scale the grid uniformly and centre it in the target area.
 */
#include "EditorTestSupport.h"

#include "ui/Icons.h"

#include <cmath>

using namespace tlwk::ui;

TEST (Icons, EveryIconLiesInsideItsGrid)
{
    // Id 7 is absent here and present in the unlisted test below, so an icon added at 7 must move
    // from one list to the other.
    for (int id : { 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 })
    {
        const auto path = makeIconPath (id);
        ASSERT_FALSE (path.isEmpty()) << id;
        const auto b = path.getBounds();
        EXPECT_GE (b.getX(), 0.0f) << id;
        EXPECT_GE (b.getY(), 0.0f) << id;
        EXPECT_LE (b.getRight(), 24.0f) << id;
        EXPECT_LE (b.getBottom(), 24.0f) << id;
        // Something the size of an icon, not a dot in a corner.
        EXPECT_GT (juce::jmax (b.getWidth(), b.getHeight()), 6.0f) << id;
    }
}

TEST (Icons, UnlistedIdsAreEmptyAndDrawNothing)
{
    for (int id : { -1, 7, 19, 100 })
    {
        EXPECT_TRUE (makeIconPath (id).isEmpty()) << id;

        juce::Image image (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        drawIcon (g, id, { 0, 0, 24, 24 }, 1.6f);
        // The image starts fully cleared, so any nonzero channel in the whole 24 x 24 area would
        // mean drawIcon put ink down for an empty path.
        EXPECT_EQ (edtest::maxChannel (image, { 0, 0, 24, 24 }, 0), 0) << id;
    }
}

TEST (Icons, GearAlternatesInnerOuterOuterInner)
{
    const auto path = makeIconPath (4);
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);
    // Collects the end point of each element up to the first closePath, so only the first contour
    // is checked; any later subpath is ignored.
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::closePath)
            break;
        points.push_back ({ it.x1, it.y1 });
    }

    ASSERT_EQ (points.size(), 32u);
    const float step = juce::MathConstants<float>::twoPi / 32.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto d = points[i] - juce::Point<float> (12.0f, 12.0f);
        const float radius = d.getDistanceFromOrigin();
        // Vertices come in fours, inner, outer, outer, inner, giving 8 teeth from 32 points; for
        // example i = 5 has i % 4 = 1 and is a tip at 9.5, while i = 7 is a root at 7.2.
        const bool outer = i % 4 == 1 || i % 4 == 2;
        EXPECT_NEAR (radius, outer ? 9.5f : 7.2f, 1e-4f) << i;
        // Clockwise from 12 o'clock, starting half a step in.
        float angle = std::atan2 (d.x, -d.y);
        if (angle < 0) angle += juce::MathConstants<float>::twoPi;
        // atan2 (x, -y) measures the angle clockwise from straight up, because screen y grows
        // downwards; point i sits at (i + 0.5) * 11.25 degrees, so i = 0 is at 5.625 and i = 31 is
        // just short of a full turn.
        EXPECT_NEAR (angle, ((float) i + 0.5f) * step, 1e-4f) << i;
    }
}

TEST (Icons, DrawIconScalesAndCentresTheGrid)
{
    // The close cross (6,6)-(18,18) in a 48 x 96 area: s = 2, centred
    // vertically, so the crossing point lands at the area's centre (24, 48).
    juce::Image image (juce::Image::ARGB, 48, 96, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        // The scale is min (48, 96) / 24 = 2, so the grid becomes a 48 px square, offset (96 - 48)
        // / 2 = 24 down to centre it vertically.
        drawIcon (g, 13, { 0, 0, 48, 96 }, 1.0f);
    }
    // Both strokes of the cross pass through the centre, so the crossing pixel gets close to full
    // coverage.
    EXPECT_GT (image.getPixelAt (24, 48).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (12, 36).getAlpha(), 100);  // (6,6) * 2 + (0, 24)
    EXPECT_EQ (image.getPixelAt (24, 20).getAlpha(), 0);    // above the scaled grid
    EXPECT_EQ (image.getPixelAt (24, 75).getAlpha(), 0);    // below it
}
