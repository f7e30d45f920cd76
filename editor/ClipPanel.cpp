/*
 * A popover for the clipper's character and softness: the constructor binds the segmented selector
 * to "ClipMode" and the slider to "ClipKnee" and listens to both parameters. showAt places the box
 * and its pointer above the anchor, lays out the rows, refreshes the value text and takes keyboard
 * focus. Parameter callbacks only trigger an async update, which rereads the softness text on the
 * message thread and repaints. A press outside the box or a bare Escape hides the panel and calls
 * onClose.
 */
#include "ClipPanel.h"

#include "ui/LookAndFeel.h"

using namespace tlwk::ui;

ClipPanel::ClipPanel (juce::AudioProcessorValueTreeState& t) : tree (t)
{
    setWantsKeyboardFocus (true);

    characterSelector.setParameter (tree, "ClipMode");
    characterSelector.setTooltip ("Character of the clipper. Digital: the most transparent, nothing changes below the knee. "
                                  "Transformer: the lows saturate first, round and dense. Diode: soft and slightly "
                                  "asymmetric, adds a little 2nd harmonic.");

    softnessSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    softnessSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Without a "ClipKnee" parameter the slider stays unattached and updateSoftnessText leaves the
    // text as it was.
    if (tree.getParameter ("ClipKnee") != nullptr)
        softnessAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "ClipKnee", softnessSlider);
    // A double-click, or a single click with Alt held, returns the slider to 50.
    softnessSlider.setDoubleClickReturnValue (true, 50.0, juce::ModifierKeys::altModifier);
    softnessSlider.setTooltip ("Softness: 0 = hard clip at 0 dBFS. Higher values start rounding the peaks earlier, up to "
                               "3 dB below the ceiling (6 dB for Transformer). Double-click: 50.");
    softnessSlider.onValueChange = [this] { updateSoftnessText(); };

    addAndMakeVisible (characterSelector);
    addAndMakeVisible (softnessSlider);
    tree.addParameterListener ("ClipMode", this);
    tree.addParameterListener ("ClipKnee", this);
}

ClipPanel::~ClipPanel()
{
    tree.removeParameterListener ("ClipMode", this);
    tree.removeParameterListener ("ClipKnee", this);
    // As a knob does: a drag still held ends its gesture on the parameter,
    // once the attachment can no longer pass on a second end.
    const bool held = softnessSlider.isGestureOpen();
    softnessAttachment.reset();
    if (auto* knee = tree.getParameter ("ClipKnee"); held && knee != nullptr)
        knee->endChangeGesture();
    // Listeners go first and any queued update is cancelled last, so handleAsyncUpdate cannot run
    // on a destroyed panel.
    cancelPendingUpdate();
}

void ClipPanel::showAt (juce::Rectangle<int> anchor)
{
    // Worked: an anchor at x 300, 20 wide, centres the 252-px box at 184; in a 600-px component aw
    // is 580, so x may reach at most 338 and 184 stays. Unclamped, the box bottom lands 12 px
    // above the anchor and the pointer tip 4 px above it.
    const auto x0 = anchor.getX() + anchor.getWidth() / 2 - boxWidth / 2;
    const auto y0 = anchor.getY() - 130;
    const auto aw = juce::jmax (getWidth() - 20, 0);
    const auto ah = juce::jmax (getHeight() - 20, 0);
    const auto x = x0 < 10 ? 10 : juce::jmin (x0, juce::jmax (aw - boxWidth, 0) + 10);
    const auto y = y0 < 10 ? 10 : juce::jmin (y0, juce::jmax (ah - boxHeight, 0) + 10);
    boxBounds = { x, y, juce::jmin (aw, boxWidth), juce::jmin (ah, boxHeight) };
    // An anchor with right edge 320 and height 20 puts the pointer at 308.
    arrowX = anchor.getRight() - juce::roundToInt (0.6 * anchor.getHeight());

    resized();
    updateSoftnessText();
    setVisible (true);
    toFront (true);
    // While a parent is hidden, isShowing is false and the grab is skipped.
    if (isShowing())
        grabKeyboardFocus();
}

void ClipPanel::closePanel()
{
    setVisible (false);
    if (onClose)
        onClose();
}

void ClipPanel::updateSoftnessText()
{
    if (auto* knee = tree.getParameter ("ClipKnee"))
        softnessText = knee->getCurrentValueAsText();
    repaint();
}

void ClipPanel::parameterChanged (const juce::String&, float)
{
    // Changes that arrive before the message thread runs fold into one update; id and value go
    // unused because the text is reread from the tree.
    triggerAsyncUpdate();
}

void ClipPanel::handleAsyncUpdate()
{
    updateSoftnessText();
}

void ClipPanel::resized()
{
    const auto x = boxBounds.getX() + 14;
    const auto cw = juce::jmax (boxBounds.getWidth() - 28, 0);
    auto y = boxBounds.getY() + 12;
    auto left = juce::jmax (boxBounds.getHeight() - 24, 0);

    // Each step takes up to n px of what remains, so rows shrink to fit: the full box leaves 94
    // px, and after 14, 6, 28, 12, 14 and 2 the slider gets 18 of its 24.
    auto step = [&] (int n) -> juce::Rectangle<int>
    {
        const auto t = juce::jmin (left, n);
        const juce::Rectangle<int> area (x, y, cw, t);
        y += t;
        left -= t;
        return area;
    };
    characterLabelBounds = step (14);
    step (6);
    characterSelector.setBounds (step (28));
    step (12);
    softnessLabelBounds = step (14);
    step (2);
    softnessSlider.setBounds (step (24));
}

juce::Path ClipPanel::outlinePath() const
{
    juce::Path path;
    path.addRoundedRectangle (boxBounds.toFloat(), 9.0f);
    const auto bottom = (float) boxBounds.getBottom();
    const auto ax = (float) arrowX;
    // The base sits half a pixel inside the box, so box and pointer fill as one shape; the tip is
    // 8 px below, the base 16 px wide.
    path.addTriangle (ax - 8.0f, bottom - 0.5f, ax, bottom + 8.0f, ax + 8.0f, bottom - 0.5f);
    return path;
}

void ClipPanel::paint (juce::Graphics& g)
{
    const auto path = outlinePath();
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 153), 22, { 0, 8 }).drawForPath (g, path);

    g.setColour (colour (0xfa18191d));
    g.fillPath (path);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.strokePath (path, juce::PathStrokeType (1.0f));

    drawLabelText (g, "Character", characterLabelBounds.toFloat(), juce::Justification::centredLeft, 10.0f,
                   colour (Palette::label), true);
    drawLabelText (g, "Softness", softnessLabelBounds.toFloat(), juce::Justification::centredLeft, 10.0f,
                   colour (Palette::label), true);

    g.setColour (colour (Palette::text));
    g.setFont (uiFont (12.5f, true));
    g.drawText (softnessText, softnessLabelBounds, juce::Justification::centredRight, true);
}

void ClipPanel::mouseDown (const juce::MouseEvent& e)
{
    // The pointer triangle counts as outside.
    if (! boxBounds.contains (e.getPosition()))
        closePanel();
}

bool ClipPanel::keyPressed (const juce::KeyPress& key)
{
    // Tab stays inside the open panel: the framework would otherwise move
    // the focus to the controls the panel covers.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
        return true;

    const auto mods = key.getModifiers();
    // Escape with Shift, Ctrl or Alt, like every other key, returns false and passes on to the
    // parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        closePanel();
        return true;
    }
    return false;
}
