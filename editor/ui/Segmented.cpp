/*
 * Shows a list of items as equal-width segments, one of them selected. A click selects the segment
 * locally and then calls `onChange`. `setParameter` binds the control to a parameter: it installs
 * an `onChange` that writes the index as one gesture, and it listens for changes from outside.
 * Those changes come in through `pendingIndex` and are applied later on the message thread by the
 * async update. The destructor removes the listener and cancels any pending update, so no callback
 * reaches a destroyed object.
 */
#include "ui/Segmented.h"

#include "ui/LookAndFeel.h"

namespace tlwk::ui
{

Segmented::Segmented (juce::StringArray itemsToShow)
    : items (std::move (itemsToShow))
{
}

Segmented::~Segmented()
{
    // The listener is removed only if `setParameter` actually added it. An unknown id leaves
    // `bound` false.
    if (bound && tree != nullptr)
        tree->removeParameterListener (parameterId, this);
    cancelPendingUpdate();
}

void Segmented::setParameter (juce::AudioProcessorValueTreeState& t, const juce::String& id)
{
    tree = &t;
    parameterId = id;

    // With an unknown id, the tree and id are still stored, but no listener is added and the
    // existing `onChange` is kept.
    auto* parameter = t.getParameter (id);
    if (parameter == nullptr)
        return;

    t.addParameterListener (id, this);
    bound = true;

    if (auto* raw = t.getRawParameterValue (id))
        selectedIndex = (int) raw->load();

    // Replaces any `onChange` set earlier. An owner that assigns `onChange` afterwards drops the
    // write-back to the parameter.
    onChange = [this] (int index)
    {
        if (auto* p = tree->getParameter (parameterId))
        {
            // The begin and end gesture calls around a single set make the host record each click
            // as one edit.
            p->beginChangeGesture();
            // Snapping keeps the index inside the parameter's range before it is normalised: a
            // 0..2 range maps index 1 to 0.5.
            p->setValueNotifyingHost (p->getNormalisableRange().convertTo0to1 (
                p->getNormalisableRange().snapToLegalValue ((float) index)));
            p->endChangeGesture();
        }
    };
}

int Segmented::segmentAt (float x) const
{
    // With no items every position maps to segment 0.
    const int n = items.size();
    if (n < 1)
        return 0;
    const float segment = (float) getWidth() / (float) n;
    // Example: width 230 with 3 items gives segments of about 76.7 px, so x = 100 maps to 1. The
    // clamp turns x at or past the right edge into n - 1.
    const int i = segment > 0.0f ? (int) (x / segment) : 0;
    return juce::jlimit (0, n - 1, i);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    const int i = segmentAt (e.position.x);
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    const int i = segmentAt (e.position.x);
    // The selection is shown at once. When the control is bound, the parameter's echo of this
    // change later finds the same index and does not repaint.
    selectedIndex = i;
    repaint();
    if (onChange)
        onChange (i);
}

void Segmented::parameterChanged (const juce::String&, float newValue)
{
    // Several changes arriving before the update runs are merged into one; only the last index is
    // shown.
    pendingIndex.store ((int) newValue);
    triggerAsyncUpdate();
}

void Segmented::handleAsyncUpdate()
{
    // Comparing first skips a repaint when nothing changed, such as the echo of the control's own
    // click.
    const int index = pendingIndex.load();
    if (index != selectedIndex)
    {
        selectedIndex = index;
        repaint();
    }
}

void Segmented::paint (juce::Graphics& g)
{
    // One pixel less than the size, so that the outline drawn at the 0.5 offset fits inside the
    // bounds.
    const float W = (float) juce::jmax (getWidth() - 1, 0);
    const float H = (float) juce::jmax (getHeight() - 1, 0);
    const int n = items.size();

    drawField (g, { 0.5f, 0.5f, W, H }, 5.0f, juce::Colour (0xff0c0d0f));
    if (n < 1)
        return;

    const float sw = W / (float) n;
    const float pw = juce::jmax (sw - 4.0f, 0.0f);
    const float ph = juce::jmax (H - 4.0f, 0.0f);
    // The font grows with height up to 12.5 pt; shorter controls use half their height.
    const float fs = juce::jmin (H / 2.0f, 12.5f);

    for (int i = 0; i < n; ++i)
    {
        // Example: W = 229 with 3 items gives sw of about 76.3, so segment 1 starts at x of about
        // 78.8 and its pill is about 72.3 px wide.
        const float x = (float) i * sw + 2.5f;
        const bool selected = i == selectedIndex;

        // Selection takes precedence over hover: hovering the selected segment adds no overlay.
        if (selected)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3e46), x, 2.5f,
                                                     juce::Colour (0xff2a2c32), x, 2.5f + ph, false));
            g.fillRoundedRectangle (x, 2.5f, pw, ph, 3.5f);
            // The top sheen line is drawn only when the pill is wider than 6 px, so its width pw -
            // 6 stays positive.
            if (pw > 6.0f)
            {
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
                g.fillRect (juce::Rectangle<float> (x + 3.0f, 3.0f, pw - 6.0f, 1.0f));
            }
        }
        else if (i == hoverIndex)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
            g.fillRoundedRectangle (x, 2.5f, pw, ph, 3.5f);
        }

        g.setColour (colour (selected ? Palette::text : Palette::textMid));
        g.setFont (uiFont (fs, selected));
        g.drawText (items[i], juce::Rectangle<int> (juce::roundToInt (x), 2, juce::roundToInt (pw), juce::roundToInt (ph)),
                    juce::Justification::centred, true);
    }
}

} // namespace tlwk::ui
