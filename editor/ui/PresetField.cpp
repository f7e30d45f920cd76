/*
 * Draws the preset header box as three side-by-side zones: a previous arrow at the left end, a
 * next arrow at the right end and the name between them. It turns a mouse press into one of three
 * callbacks according to the zone it lands in. `zoneAt` serves both hover tracking and presses, so
 * highlighting and hit-testing use the same arrow width of up to 30 px. The hover zone is kept
 * only to choose what to highlight.
 */
#include "PresetField.h"

#include "Icons.h"
#include "LookAndFeel.h"

namespace tlwk::ui
{

PresetField::PresetField() = default;
PresetField::~PresetField() = default;

void PresetField::setPresetName (const juce::String& name)
{
    shownName = name;
    repaint();
}

int PresetField::zoneAt (juce::Point<float> p) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Each arrow zone is 30 px wide, clamped to the field width: at w = 200 the previous zone is
    // [0, 30) and the next zone is [170, 200).
    const auto zw = juce::jmin (w, 30.0f);

    // A point above or below the field fails this test and falls through to `nameZone`, even when
    // its x lies over an arrow.
    const bool insideY = p.y >= 0.0f && p.y < h;
    // On a field narrower than two arrows the zones overlap: previous wins.
    if (insideY && p.x >= 0.0f && p.x < zw)
        return previousZone;
    if (insideY && p.x >= w - zw && p.x < w)
        return nextZone;
    return nameZone;
}

void PresetField::mouseMove (const juce::MouseEvent& e)
{
    const auto zone = zoneAt (e.position);
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void PresetField::mouseExit (const juce::MouseEvent&)
{
    // Clears the hover zone so that no arrow and no name highlight stays lit after the pointer
    // leaves.
    hoverZone = none;
    repaint();
}

void PresetField::mouseDown (const juce::MouseEvent& e)
{
    // Any button and any modifier: a right-click on an arrow steps as well.
    switch (zoneAt (e.position))
    {
        case previousZone: if (onPrev) onPrev(); break;
        case nextZone:     if (onNext) onNext(); break;
        // `zoneAt` never returns `none`, so this branch is always the name zone.
        default:           if (onClick) onClick(); break;
    }
}

void PresetField::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto zw = juce::jmin (w, 30.0f);

    // The half-pixel inset puts the 1 px outline on pixel centres; `jmax` keeps the size
    // non-negative on tiny fields.
    drawField (g, { 0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) }, 5.0f, colour (0xff0c0d0f));

    if (hoverZone == nameZone)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
        // The name highlight uses fixed 31 px insets just inside the dividers: at w = 200 it spans
        // x 31 to 169.
        g.fillRoundedRectangle ({ 31.0f, 3.0f, juce::jmax (w - 62.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f) }, 4.0f);
    }

    g.setColour (colour (0xffe8e9ec));
    g.setFont (uiFont (13.5f, false));
    // The text is inset 53 px on each side, which leaves room for the drop-down mark. At w = 200
    // the text box is 94 px wide, and longer names are cut off with an ellipsis.
    g.drawText (shownName, juce::Rectangle<float> (53.0f, 3.0f, juce::jmax (w - 106.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f)),
                juce::Justification::centred, true);

    {
        // The chevron is centred at w - 43 (157 at w = 200) and halfway down the 3 px-inset band:
        // 7 px wide and 3.5 px tall.
        const auto cx = juce::jmax (w - 62.0f, 0.0f) + 19.0f;
        const auto cy = 3.0f + juce::jmax (h - 6.0f, 0.0f) / 2.0f;
        juce::Path mark;
        mark.startNewSubPath (cx - 3.5f, cy - 1.5f);
        mark.lineTo (cx, cy + 2.0f);
        mark.lineTo (cx + 3.5f, cy - 1.5f);
        g.setColour (colour (0xffa3a8b1));
        g.strokePath (mark, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Pairs each arrow's left edge with its zone, so the arrow under the pointer is drawn in the
    // brighter colour.
    const struct { float x0; int zone; int icon; } arrows[] = { { 0.0f, previousZone, 1 }, { w - zw, nextZone, 2 } };
    for (const auto& a : arrows)
    {
        g.setColour (colour (hoverZone == a.zone ? 0xffe8e9ec : 0xffa3a8b1));
        drawIcon (g, a.icon, { a.x0 + (zw - 14.0f) / 2.0f, (h - 14.0f) / 2.0f, 14.0f, 14.0f }, 1.6f);
    }

    // Dividers are drawn only when h > 13, which keeps their height h - 13 positive. They sit at
    // the zone boundaries zw and w - zw.
    if (h > 13.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
        g.fillRect (juce::Rectangle<float> (zw, 6.5f, 1.0f, h - 13.0f));
        g.fillRect (juce::Rectangle<float> (w - zw, 6.5f, 1.0f, h - 13.0f));
    }
}

} // namespace tlwk::ui
