/*
 * Builds the editor's line icons as paths on a 24 x 24 grid and strokes them into any rectangle.
 * makeIconPath is a switch from icon id to open strokes and outlines, put together from small
 * helpers for polylines, three bars and the padlock body. An id with no case returns an empty
 * path. drawIcon rebuilds the path on every call, scales it uniformly so the grid's centre lands
 * on the area's centre, and strokes it with rounded joints and caps in whatever colour or fill the
 * context holds.
 */
#include "ui/Icons.h"

#include <cmath>

namespace tlwk::ui
{

namespace
{
    // Joins the points in order as one open subpath: the first starts it, each later one draws a
    // line to it. An empty list adds nothing; a single point only starts a subpath.
    void polyline (juce::Path& p, std::initializer_list<juce::Point<float>> points)
    {
        bool first = true;
        for (auto pt : points)
        {
            if (first)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
            first = false;
        }
    }

    // Three full-width bars 5 units apart, at y 7, 12 and 17, each its own subpath so no stroke
    // joins them.
    void threeLines (juce::Path& p)
    {
        polyline (p, { { 4, 7 }, { 20, 7 } });
        polyline (p, { { 4, 12 }, { 20, 12 } });
        polyline (p, { { 4, 17 }, { 20, 17 } });
    }

    // Leaves the path's current point at (8, 8), the top of the shackle's left leg, so the
    // caller's next cubicTo continues the shackle from there; it must come straight after this
    // call.
    void padlockBody (juce::Path& p)
    {
        p.addRoundedRectangle (5.0f, 11.0f, 14.0f, 9.5f, 2.0f);
        p.startNewSubPath (8, 11);
        p.lineTo (8, 8);
    }
}

juce::Path makeIconPath (int id)
{
    juce::Path p;

    switch (id)
    {
        case 0: // copy
            p.addRoundedRectangle (8.0f, 8.0f, 11.5f, 11.5f, 2.0f);
            p.startNewSubPath (5, 15.5f);
            p.lineTo (5, 6.5f);
            p.quadraticTo (5, 4.5f, 7, 4.5f);
            p.lineTo (15.5f, 4.5f);
            break;

        case 1: polyline (p, { { 14.5f, 6 }, { 8.5f, 12 }, { 14.5f, 18 } }); break;
        case 2: polyline (p, { { 9.5f, 6 }, { 15.5f, 12 }, { 9.5f, 18 } }); break;

        case 3: // power
            // Angles run clockwise from straight up; leaving out the angles around zero opens a
            // gap at the top, where the vertical stroke below stands.
            p.addCentredArc (12.0f, 13.0f, 7.5f, 7.5f, 0.0f, 0.6108652f, 5.6723199f, true);
            polyline (p, { { 12, 3.5f }, { 12, 11 } });
            break;

        case 4: // gear
        {
            const float twoPi = juce::MathConstants<float>::twoPi;
            // 32 points, one every 1/32 turn offset by half a step; in each run of four the second
            // and third sit on the outer radius, so the outline has 8 teeth. For i = 1, a = 1.5 *
            // 2pi / 32 and the point lies 9.5 units from the centre.
            for (int i = 0; i < 32; ++i)
            {
                const float a = ((float) i + 0.5f) * twoPi / 32.0f;
                const float r = (i % 4 == 1 || i % 4 == 2) ? 9.5f : 7.2f;
                const juce::Point<float> pt (12.0f + r * std::sin (a), 12.0f - r * std::cos (a));
                if (i == 0)
                    p.startNewSubPath (pt);
                else
                    p.lineTo (pt);
            }
            p.closeSubPath();
            // A separate subpath: stroked, it draws a hub ring of radius 3 round the grid's
            // centre.
            p.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);
            break;
        }

        case 5: // expand
            polyline (p, { { 4, 9 }, { 4, 4 }, { 9, 4 } });
            polyline (p, { { 15, 4 }, { 20, 4 }, { 20, 9 } });
            polyline (p, { { 20, 15 }, { 20, 20 }, { 15, 20 } });
            polyline (p, { { 9, 20 }, { 4, 20 }, { 4, 15 } });
            break;

        case 6: // collapse
            polyline (p, { { 9, 4 }, { 9, 9 }, { 4, 9 } });
            polyline (p, { { 15, 4 }, { 15, 9 }, { 20, 9 } });
            polyline (p, { { 20, 15 }, { 15, 15 }, { 15, 20 } });
            polyline (p, { { 4, 15 }, { 9, 15 }, { 9, 20 } });
            break;

        // Ids 8 and 15 draw the same three bars.
        case 8:
        case 15:
            threeLines (p);
            break;

        case 9: // undo
            polyline (p, { { 9, 5 }, { 4.5f, 9.5f }, { 9, 14 } });
            // The shaft starts at the arrowhead's tip, runs right, and the cubic bends it down and
            // back to (14, 19).
            p.startNewSubPath (4.5f, 9.5f);
            p.lineTo (14, 9.5f);
            p.cubicTo (21, 9.5f, 21, 19, 14, 19);
            p.lineTo (9, 19);
            break;

        case 10: // redo
            // Mirror image of undo about x = 12: each x here is 24 minus the undo value.
            polyline (p, { { 15, 5 }, { 19.5f, 9.5f }, { 15, 14 } });
            p.startNewSubPath (19.5f, 9.5f);
            p.lineTo (10, 9.5f);
            p.cubicTo (3, 9.5f, 3, 19, 10, 19);
            p.lineTo (15, 19);
            break;

        case 11: // padlock, closed
            padlockBody (p);
            // Closed: the shackle arches from (8, 8) to (16, 8) and comes down to the body's top
            // at y 11.
            p.cubicTo (8, 2.5f, 16, 2.5f, 16, 8);
            p.lineTo (16, 11);
            break;

        case 12: // padlock, open
            padlockBody (p);
            // Open: the right leg stops at y 6.5, short of the body.
            p.cubicTo (8, 2.5f, 16, 2.5f, 16, 6.5f);
            break;

        case 13: // close
            polyline (p, { { 6, 6 }, { 18, 18 } });
            polyline (p, { { 18, 6 }, { 6, 18 } });
            break;

        case 14: // link
            p.addRoundedRectangle (2.5f, 9.0f, 10.0f, 6.0f, 3.0f);
            p.addRoundedRectangle (11.5f, 9.0f, 10.0f, 6.0f, 3.0f);
            break;

        case 16: // plus
            polyline (p, { { 12, 5 }, { 12, 19 } });
            polyline (p, { { 5, 12 }, { 19, 12 } });
            break;

        case 17: // minus
            polyline (p, { { 5, 12 }, { 19, 12 } });
            break;

        case 18: // help
            p.addEllipse (3.0f, 3.0f, 18.0f, 18.0f);
            p.startNewSubPath (9.5f, 9.5f);
            p.cubicTo (9.5f, 6.5f, 14.5f, 6.5f, 14.5f, 9.5f);
            p.cubicTo (14.5f, 11.5f, 12, 11.5f, 12, 14);
            // A segment 0.2 units long: the rounded caps drawIcon strokes with turn it into the
            // question mark's dot.
            polyline (p, { { 12, 17 }, { 12, 17.2f } });
            break;

        default:
            break;
    }

    return p;
}

void drawIcon (juce::Graphics& g, int iconId, juce::Rectangle<float> area, float strokeScale)
{
    const auto path = makeIconPath (iconId);
    if (path.isEmpty())
        return;

    // One grid unit becomes s pixels, fitted to the shorter side. For a 32 x 20 area at the
    // origin, s = 20 / 24, about 0.83, and the translation (16 - 10, 10 - 10) = (6, 0) centres the
    // icon across the width.
    const float s = juce::jmin (area.getWidth(), area.getHeight()) / 24.0f;
    const auto centre = area.getCentre();
    const auto transform = juce::AffineTransform::scale (s).translated (centre.x - 12.0f * s, centre.y - 12.0f * s);

    // The width follows the scale but never drops below 0.8 before strokeScale: a 12-pixel area (s
    // = 0.5) with strokeScale 1.6 still gets 0.8 * 1.6 = 1.28.
    g.strokePath (path, juce::PathStrokeType (juce::jmax (s, 0.8f) * strokeScale, juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded),
                  transform);
}

} // namespace tlwk::ui
