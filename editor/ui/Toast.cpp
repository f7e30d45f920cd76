#include "ui/Toast.h"

#include "ui/Deadline.h"
#include "ui/LookAndFeel.h"

namespace tlwk::ui
{

void Toast::show (const juce::String& message)
{
    text = message;
    hideAtMs = juce::Time::getMillisecondCounter() + (juce::uint32) visibleMs;
    setVisible (true);
    repaint();
    startTimer (visibleMs);
}

void Toast::timerCallback()
{
    // The framework's timer thread counts from its own last tick, so a
    // callback can come early, by more the busier the machine: wait out the
    // rest instead of hiding before the time is up.
    if (const auto left = millisecondsUntil (hideAtMs); left > 0)
    {
        startTimer (left);
        return;
    }

    stopTimer();
    setVisible (false);
}

void Toast::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    const auto font = uiFont (12.5f, true);
    const float pw = font.getStringWidthFloat (text) + 30.0f;
    const float x = ((float) getWidth() - pw) / 2.0f;
    const float y = ((float) getHeight() - 28.0f) / 2.0f;

    g.setColour (juce::Colour (0xf01d1e23));
    g.fillRoundedRectangle (x, y, pw, 28.0f, 6.0f);

    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (pw - 1.0f, 0.0f), 27.0f, 6.0f, 1.0f);

    g.setColour (colour (Palette::text));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<int> (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (pw), 28),
                juce::Justification::centred, true);
}

} // namespace tlwk::ui
