#include "QuorvaneEditor.h"

#include <cmath>

// The window: its size and the scale the body is shown at, the margins
// around the body, and the tooltip window.

QuorvaneEditor::DisplayQuery& QuorvaneEditor::displayQuery()
{
    static DisplayQuery query;
    return query;
}

std::optional<juce::Rectangle<int>> QuorvaneEditor::queryDisplayUnderMouse()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return std::nullopt;
    if (const auto* d = displays.getDisplayForPoint (juce::Desktop::getMousePosition()))
        return d->userArea;
    return std::nullopt;
}

void QuorvaneEditor::restoreScale()
{
    scale = (float) settings.properties.getDoubleValue ("uiScale", 1.0);
    const auto query = displayQuery() ? displayQuery() : DisplayQuery (&QuorvaneEditor::queryDisplayUnderMouse);
    if (const auto area = query())
    {
        const float fit = juce::jmin (((float) area->getHeight() - 80.0f) / 560.0f,
                                      (float) area->getWidth() * 0.95f / 712.0f);
        if (scale > fit)
            scale = juce::jmax (fit, 0.6f);
        maxScale = fit < 1.0f ? 1.0f : juce::jmin (2.0f, fit);
    }
    // Any layout before the window gets its size sets `scale` from the size
    // it has so far: keep the scale to open at.
    const float startScale = scale;

    constrainer.setFixedAspectRatio (712.0 / 560.0);
    constrainer.setSizeLimits (498, 392, juce::jmax (498, juce::roundToInt (712.0f * maxScale)),
                               juce::jmax (392, juce::roundToInt (560.0f * maxScale)));
    setConstrainer (&constrainer);
    setResizable (true, true);

    setScale (startScale);
}

//==============================================================================
void QuorvaneEditor::paint (juce::Graphics& g)
{
    g.excludeClipRegion (body.getBoundsInParent());
    tlwk::ui::fillBackground (g, getLocalBounds().toFloat());
}

void QuorvaneEditor::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    scale = juce::jmin (h / 560.0f, w / 712.0f) * 0.99999f;

    body.setBounds (0, 0, logicalWidth, logicalHeight);
    const float tx = juce::jmax (0.0f, std::floor ((w - 712.0f * scale) / 2.0f));
    const float ty = juce::jmax (0.0f, std::floor ((h - 560.0f * scale) / 2.0f));
    body.setTransform (juce::AffineTransform::scale (scale).translated (tx, ty));

    lookAndFeel.lookAndFeelScale = juce::jmax (1.0f, 1.0f / juce::jmax (scale, 0.2f));

    settingsSheet.setBounds (0, 0, logicalWidth, logicalHeight);
    const int b = juce::jmin (body.getHeight(), 110);
    toast.setBounds (0, body.getHeight() - b, body.getWidth(), juce::jmin (b, 36));

    scaleDirty = true;
    lastResizeMs = juce::Time::getMillisecondCounter();
}

void QuorvaneEditor::setScale (float x)
{
    const float s = x < 0.7f ? 0.7f : juce::jmin (maxScale, x);
    scale = s;
    setSize (juce::roundToInt (712.0f * s), juce::roundToInt (560.0f * s));
}

void QuorvaneEditor::saveScaleWhenSettled (bool force)
{
    if (! scaleDirty)
        return;
    if (! force && juce::Time::getMillisecondCounter() - lastResizeMs < 401)
        return;
    scaleDirty = false;
    settings.setValue ("uiScale", (double) scale);
}

//==============================================================================
void QuorvaneEditor::setTooltipsEnabled (bool on)
{
    settings.setValue ("tooltips", on);
    if (on)
    {
        if (tooltipWindow == nullptr)
        {
            tooltipWindow = std::make_unique<juce::TooltipWindow> (&body, 650);
            // The look-and-feel draws a rounded, translucent box: the corners
            // must show the body behind them.
            tooltipWindow->setOpaque (false);
            // Never the component under the pointer: a bubble that has to
            // overlap the pointer (no room beside it) must not hide itself.
            tooltipWindow->setInterceptsMouseClicks (false, false);
        }
    }
    else
    {
        tooltipWindow.reset();
    }
}
