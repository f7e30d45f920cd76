/*
 * Draws three pointer-only controls and handles their clicks. IconButton paints a vector icon
 * whose colour depends on flash, lit-toggle, disabled and hover states, with a timed flash that
 * cancels itself correctly when a newer flash arrives. LedButton is a pill with an LED and a
 * caption, plus an optional arrow zone on the right; pointer positions are tested against that
 * zone to set the hover and press flags that the painting uses. ABSwitch flips between A and B on
 * every press and reports the new side through onChange.
 */
#include "ui/Buttons.h"

#include "ui/Deadline.h"
#include "ui/Icons.h"
#include "ui/LookAndFeel.h"

namespace tlwk::ui
{

//==============================================================================
IconButton::IconButton (const juce::String& name, int id)
    : juce::Button (name), iconId (id)
{
    // Pointer-only: the window's shortcuts stand in for them, and a focused
    // icon would take Return and Space (which would switch it unseen).
    setWantsKeyboardFocus (false);
}

// Each flash pushes the end time forward and schedules its own end; only the call whose deadline
// is still current clears the flag, so overlapping flashes end at the latest deadline.
void IconButton::flash()
{
    flashing = true;
    flashEndsAtMs = juce::Time::getMillisecondCounter() + (juce::uint32) flashMs;
    repaint();

    callWhenDue (flashEndsAtMs, [safe = juce::Component::SafePointer<IconButton> (this)]
    {
        // A later flash moved the end: its own call ends the flash.
        auto* b = safe.getComponent();
        if (b == nullptr || ! b->flashing || millisecondsUntil (b->flashEndsAtMs) > 0)
            return;

        b->flashing = false;
        b->repaint();
    });
}

void IconButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    // Hover and press share one translucent backing, which is brighter while pressed.
    if (over || down)
    {
        g.setColour (juce::Colours::white.withAlpha (down ? 0.09f : 0.05f));
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 5.0f);
    }

    // The icon sits in a square of the smaller side, centred horizontally and inset by 24% of the
    // height; for example, 40 by 30 gives m = 30 and i = 7.2, so a 15.6 square starting at x =
    // 12.2.
    const float m = juce::jmin (w, h);
    const float i = 0.24f * h;
    const juce::Rectangle<float> area ((w - m) / 2.0f + i, i, juce::jmax (m - 2.0f * i, 0.0f), juce::jmax (h - 2.0f * i, 0.0f));

    // The colour is chosen in priority order: flash, then lit toggle (accent gradient), then
    // disabled, then hover, then normal.
    if (flashing)
        g.setColour (colour (Palette::textBright));
    else if (getToggleState() && litWhenOn)
        g.setGradientFill (juce::ColourGradient (colour (Palette::accent), area.getBottomLeft(),
                                                 colour (Palette::accent2), area.getTopRight(), false));
    else if (! isEnabled())
        g.setColour (colour (Palette::textDim).withAlpha (0.6f));
    else if (over)
        g.setColour (colour (Palette::text));
    else
        g.setColour (colour (Palette::textMid));

    drawIcon (g, iconId, area, strokeScale);
}

//==============================================================================
LedButton::LedButton (const juce::String& caption)
    : juce::Button (caption)
{
    // A click does not toggle the state by itself, so the owner sets the toggle state.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (false); // as the icon buttons
}

// The arrow zone is at most 1.15 times the height wide, capped by the width; for example, a 100 by
// 24 button gives W = 99 and H = 23, so a zone 26.45 wide starting at 73.05.
float LedButton::arrowZoneWidth() const
{
    const float W = (float) juce::jmax (getWidth() - 1, 0);
    const float H = (float) juce::jmax (getHeight() - 1, 0);
    return juce::jmin (W, 1.15f * H);
}

float LedButton::arrowZoneLeft() const
{
    const float W = (float) juce::jmax (getWidth() - 1, 0);
    return W + 0.5f - arrowZoneWidth();
}

// The hit test extends 4 px left of the drawn zone, so the separator line counts as part of the
// arrow.
bool LedButton::hitsArrow (float x) const
{
    return hasArrow && x > arrowZoneLeft() - 4.0f;
}

// Repaints only when the pointer crosses the zone's edge, not on every move.
void LedButton::mouseMove (const juce::MouseEvent& e)
{
    const bool hover = hitsArrow (e.position.x);
    if (hover != arrowHover)
    {
        arrowHover = hover;
        repaint();
    }
    juce::Button::mouseMove (e);
}

void LedButton::mouseExit (const juce::MouseEvent& e)
{
    arrowHover = false;
    juce::Button::mouseExit (e);
}

// Recorded at the press, before the base class handles it, so that painting can keep the body
// unpressed when the press lands on the arrow.
void LedButton::mouseDown (const juce::MouseEvent& e)
{
    arrowPressed = hitsArrow (e.position.x);
    juce::Button::mouseDown (e);
}

void LedButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const float W = (float) juce::jmax (getWidth() - 1, 0);
    const float H = (float) juce::jmax (getHeight() - 1, 0);
    const float r = H / 2.0f;
    const float z = arrowZoneWidth();
    const float zx = arrowZoneLeft();

    // The darker pressed fill is used only for presses outside the arrow zone.
    drawField (g, { 0.5f, 0.5f, W, H }, r, juce::Colour (down && ! arrowPressed ? 0xff101114 : 0xff0c0d0f));

    if (over && ! arrowHover)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
        g.fillRoundedRectangle (0.5f, 0.5f, W, H, r);
    }

    // The LED radius is 17% of the height, capped at 4.2, and the LED is centred in the left end
    // cap.
    const float q = juce::jmin (0.17f * H, 4.2f);
    drawLed (g, { r + 2.5f, r + 0.5f }, q, getToggleState(), ! isEnabled());

    // The caption starts just past the LED and leaves 0.35 times the height free on the right when
    // there is no arrow.
    float tx = r + 2.0f * q + 4.5f;
    float tw = juce::jmax (juce::jmax (W + 0.5f - tx, 0.0f) - 0.35f * H, 0.0f);

    // With an arrow, the caption stops 2 px before the zone, and a faint 1 px separator spans the
    // middle half of the height.
    if (hasArrow)
    {
        tx = juce::jmin (tx, zx - 2.0f);
        tw = zx - 2.0f - tx;

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
        g.fillRect (juce::Rectangle<float> (zx - 1.0f, 0.25f * H + 0.5f, 1.0f, r));

        // The zone highlight fills the area up to the pill's right end, with corners rounded by c,
        // which is limited by both the zone width and half the inner height.
        if (arrowHover || arrowOpen)
        {
            const float R = W - 1.5f, B = H - 1.5f, v = (H - 4.0f) / 2.0f;
            const float c = juce::jmin ((R - zx) / 2.0f, v);
            juce::Path zone;
            zone.startNewSubPath (zx, 2.5f);
            zone.lineTo (R - c, 2.5f);
            zone.cubicTo (R - 0.45f * c, 2.5f, R, 2.5f + 0.45f * v, R, 2.5f + v);
            zone.lineTo (R, B - v);
            zone.cubicTo (R, B - 0.45f * v, R - 0.45f * c, B, R - c, B);
            zone.lineTo (zx, B);
            zone.closeSubPath();
            g.setColour (juce::Colours::white.withAlpha (arrowOpen ? 0.07f : 0.045f));
            g.fillPath (zone);
        }

        const float k = juce::jmin (0.13f * H, 4.0f);
        // The chevron's tips flip vertically when the menu is open: d = -1 points it up.
        const float d = arrowOpen ? -1.0f : 1.0f;
        const float x = zx + z / 2.0f, y = H / 2.0f + 0.5f;
        juce::Path chevron;
        chevron.startNewSubPath (x - k, y - d * k / 2.0f);
        chevron.lineTo (x, y + d * k / 2.0f);
        chevron.lineTo (x + k, y - d * k / 2.0f);
        g.setColour (colour (arrowOpen || arrowHover ? Palette::text : Palette::textMid));
        g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The caption is bright when on, mid when off and enabled, and dim when disabled.
    const auto captionColour = getToggleState() ? Palette::text : (isEnabled() ? Palette::textMid : Palette::textDim);
    drawLabelText (g, getButtonText(), { tx, 0.5f, tw, H }, juce::Justification::centred,
                   juce::jmin (0.42f * H, 11.0f), colour (captionColour), true);
}

//==============================================================================
ABSwitch::ABSwitch()
{
    setTooltip ("A/B compare: one click toggles between the two settings");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Flips the side, repaints, then reports the new side; the owner is not asked first.
void ABSwitch::mouseDown (const juce::MouseEvent&)
{
    isB = ! isB;
    repaint();
    if (onChange)
        onChange (isB);
}

void ABSwitch::paint (juce::Graphics& g)
{
    const float W = (float) juce::jmax (getWidth() - 1, 0);
    const float H = (float) juce::jmax (getHeight() - 1, 0);

    drawField (g, { 0.5f, 0.5f, W, H }, 5.0f, juce::Colour (0xff0c0d0f));

    // Each pill is half the inner width minus 4, and B starts 4 px after A ends; for example, W =
    // 79 gives hw = 35.5, so A spans 2.5 to 38 and B spans 42 to 77.5.
    const float hw = juce::jmax (juce::jmax (W / 2.0f, 0.0f) - 4.0f, 0.0f);
    const float ph = juce::jmax (H - 4.0f, 0.0f);
    const juce::Rectangle<float> pillA (2.5f, 2.5f, hw, ph), pillB (hw + 6.5f, 2.5f, hw, ph);
    const auto pill = isB ? pillB : pillA;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3e46), pill.getX(), pill.getY(),
                                             juce::Colour (0xff2a2c32), pill.getX(), pill.getBottom(), false));
    g.fillRoundedRectangle (pill, 3.5f);

    // An accent underline, at most 2 px thick and inset 6 px at each end, marks the selected
    // pill's bottom edge.
    const float t = juce::jmin (ph, 2.0f);
    g.setGradientFill (juce::ColourGradient (colour (Palette::accent), pill.getBottomLeft(),
                                             colour (Palette::accent2), pill.getTopRight(), false));
    g.fillRoundedRectangle (pill.getX() + 6.0f, pill.getBottom() - t, juce::jmax (pill.getWidth() - 12.0f, 0.0f), t, 1.0f);

    g.setFont (uiFont (13.0f, true));
    // The selected letter is drawn in the text colour and the other letter is dimmed.
    g.setColour (colour (isB ? Palette::textDim : Palette::text));
    g.drawText ("A", juce::Rectangle<int> (2, 2, juce::roundToInt (hw), juce::roundToInt (ph)), juce::Justification::centred, true);
    g.setColour (colour (isB ? Palette::text : Palette::textDim));
    g.drawText ("B", juce::Rectangle<int> (juce::roundToInt (hw + 6.5f), 2, juce::roundToInt (hw), juce::roundToInt (ph)),
                juce::Justification::centred, true);
}

} // namespace tlwk::ui
