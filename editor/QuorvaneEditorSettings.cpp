/*
 * Builds the settings sheet's rows, each with a getter lambda that reads the current state for
 * display and a setter lambda that writes a plugin parameter or an editor setting, then fills and
 * installs the About page. Website clicks are routed through openExternally rather than the link's
 * own address, so the click opens nothing unless that callback is set.
 */
#include "QuorvaneEditor.h"

#include <cmath>

// The settings sheet's four rows (size, oversampling, gain match, tooltips)
// and its About page.

namespace
{
    // Rounds halves away from zero on both sides, for example 12.5 gives 13 and -12.5 gives -13;
    // negatives are mirrored through floor so they round symmetrically.
    float roundHalfAwayFromZero (float x) { return x < 0.0f ? -std::floor (-x + 0.5f) : std::floor (x + 0.5f); }
}

void QuorvaneEditor::buildSettings()
{
    // Each step moves the scale by 0.1 and then snaps it to a tenth, so an odd size from a corner
    // drag returns to the 10% grid: 1.04 stepped up gives 1.14, times 10 is 11.4, rounded to 11,
    // giving 1.1 (shown as 110%); setScale then clamps it to 0.7 up to maxScale.
    settingsSheet.addStepper ("Size", {},
        [this] { return juce::String (juce::roundToInt (scale * 100.0f)) + "%"; },
        [this] (int d) { setScale (roundHalfAwayFromZero ((scale + 0.1f * (float) d) * 10.0f) / 10.0f); },
        "Interface size. You can also drag the bottom-right corner.");

    // The segment index 0 to 4 is written as the parameter's plain value and read back by
    // truncating rawValue to int, so the segment order must match the parameter's value order.
    settingsSheet.addSegmented ("Oversampling", "Oversampling", { "Off", "2x", "4x", "8x", "16x" },
        [this] { return (int) rawValue ("Oversampling"); },
        [this] (int i) { setParameterPlain ("Oversampling", (float) i); },
        juce::StringArray {
            "How cleanly the top end is saturated. Saturation creates harmonics above the audio band; without enough "
            "oversampling they fold back as inharmonic tones (aliasing). Worst case measured on bright tones at program "
            "level (-18 dBFS):",
            "Off: -35 dB, audible on bright, driven sources; no latency, for tracking.",
            "2x: -52 dB. 4x: -73 dB, clean for mixing.",
            "8x (default): -91 dB, mastering grade.",
            "16x: -95 dB, with extra margin when the clipper is driven hard.",
            "The plugin adapts to the session rate: at 88.2/96 kHz it runs half the factor (a quarter at 176.4/192 kHz), "
            "same internal rate, so the same sound and CPU as at 44.1/48 kHz. Latency is compensated by your DAW." }
            .joinIntoString ("\n"));

    // Anything above 0.5 counts as on, and the setter writes only 1 or 0.
    settingsSheet.addToggle ("Gain match  (Ctrl+G)", "AutoGainComp",
        [this] { return rawValue ("AutoGainComp") > 0.5f; },
        [this] (bool on) { setParameterPlain ("AutoGainComp", on ? 1.0f : 0.0f); },
        "Keeps the loudness of the input so you can judge the effect itself.");

    // Read from the stored settings, defaulting to on when no value was saved; setTooltipsEnabled
    // both stores the choice and creates or destroys the tooltip window.
    settingsSheet.addToggle ("Tooltips  (Ctrl+H)", {},
        [this] { return settings.properties.getBoolValue ("tooltips", true); },
        [this] (bool on) { setTooltipsEnabled (on); },
        "Show these help bubbles");

    tlwk::ui::SettingsSheet::AboutInfo about;
    about.name = "Quorvane";
    about.version = "1.5.0";
    about.creditLines = { "Design and sound: Tellwick", "Built with JUCE" };
    about.websiteText = "tellwick.com";
    about.websiteAddress = "https://tellwick.com/quorvane";
    about.legalLines = { "Quorvane is a trademark of Tellwick.", "VST is a trademark of Steinberg Media Technologies GmbH.",
                         "(c) 2026 Tellwick. All rights reserved." };
    settingsSheet.setAbout (about);

    // The framework opens addresses through a shell command line on Linux.
    // The link keeps no address of its own (so its click opens nothing) and
    // the click hands the address to the desktop's opener as a plain argument.
    settingsSheet.websiteLink.setAddress ({});
    // The address is captured by value at build time, so the link keeps working after the local
    // About info goes out of scope.
    settingsSheet.websiteLink.onClick = [this, address = about.websiteAddress]
    {
        if (openExternally)
            openExternally (address);
    };
}
