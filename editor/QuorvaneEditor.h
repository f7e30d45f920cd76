#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include "AppSettings.h"
#include "ClipPanel.h"
#include "QuorvaneBody.h"
#include "QuorvaneProcessor.h"
#include "ui/Knob.h"
#include "ui/LookAndFeel.h"
#include "ui/PresetBrowser.h"
#include "ui/SettingsSheet.h"
#include "ui/Toast.h"

/** The plug-in window: the body on its fixed 712 x 560 layout shown under a
    uniform scale, the overlays, the keyboard shortcuts and the 33 ms timer
    that moves the meters and, every eighth tick, brings the controls into
    line with the processor. */
class QuorvaneEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    /** The user area (without task bars) of the display under the mouse, or
        nothing without a display. Replaceable so every fit can be tested. */
    using DisplayQuery = std::function<std::optional<juce::Rectangle<int>>()>;
    static DisplayQuery& displayQuery();
    static std::optional<juce::Rectangle<int>> queryDisplayUnderMouse();

    /** Starts a file dialog: title, starting file, mode flags, result
        handler (an empty file when cancelled). Replaceable for tests. */
    using ChooserLauncher = std::function<void (const juce::String&, const juce::File&, int,
                                                std::function<void (const juce::File&)>)>;
    /** Asks whether `target` (another file than the one chosen) may be
        replaced; the answer arrives through the callback. */
    using OverwriteQuestion = std::function<void (const juce::File&, std::function<void (bool)>)>;

    explicit QuorvaneEditor (QuorvaneProcessor&);
    ~QuorvaneEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    void refreshFromProcessor();
    void setScale (float newScale);
    void saveScaleWhenSettled (bool force);
    void setTooltipsEnabled (bool on);

    // Actions.
    void toggleParameter (const juce::String& id);
    void setParameterPlain (const juce::String& id, float value);
    void switchAbSlot (bool toB);
    void copyAbSlot();
    void applyGainLink (bool inputMoved);
    void settingsButtonClicked();
    void clipLedClicked();

    // Presets.
    void showPresets();
    void stepPreset (int delta);
    void loadPresetWithToast (const juce::File& file);
    void launchSavePresetChooser();
    void launchOpenPresetChooser();
    void revealPresetFolder();
    void loadChosenPresetFile (const juce::FileChooser& chooser);
    void saveToChosenFile (const juce::FileChooser& chooser);
    void loadChosenPresetFile (const juce::File& file);
    void saveToChosenFile (const juce::File& file);
    std::unique_ptr<juce::FileChooser> makePresetChooser (const juce::String& title, const juce::File& initial);

    /** The file the save dialog proposes: the presets folder and the current
        preset's name with path separators and ".." removed. */
    juce::File initialSaveFile() const;

    float rawValue (const juce::String& id) const;

    QuorvaneProcessor& processorRef;
    tlwk::AppSettings settings { "Quorvane" };
    tlwk::ui::LookAndFeel lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    QuorvaneBody body;
    tlwk::ui::SettingsSheet settingsSheet;
    tlwk::ui::PresetBrowser presetBrowser;
    tlwk::ui::Toast toast;
    ClipPanel clipPanel;
    std::unique_ptr<juce::FileChooser> presetChooser;
    tlwk::ui::AspectConstrainer constrainer;
    float scale = 1.0f;
    bool scaleDirty = false;
    float maxScale = 2.0f;
    juce::uint32 lastResizeMs = 0;
    int tickCount = 0;
    float gainLinkOffset = 0.0f;
    bool gainLinkGuard = false;

    ChooserLauncher launchChooser;
    OverwriteQuestion askToReplace;
    std::function<bool (const juce::String&)> openExternally;

    static constexpr int logicalWidth = 712;
    static constexpr int logicalHeight = 560;

private:
    void buildSettings();
    void flushState();
    void beginUndoStep();
    bool userIsMoving (tlwk::ui::Knob& knob) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneEditor)
};
