#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include "AppSettings.h"
#include "ClipPanel.h"
#include "QuorvaneBody.h"
#include "QuorvaneProcessor.h"
#include "ui/AspectConstrainer.h"
#include "ui/LookAndFeel.h"
#include "ui/PresetBrowser.h"
#include "ui/Question.h"
#include "ui/SettingsSheet.h"
#include "ui/Toast.h"

/** The plug-in window: the body on its fixed 712 x 560 layout shown under a
    uniform scale, the overlays, the keyboard shortcuts and the 33 ms timer
    that moves the meters and, every eighth tick, brings the controls into
    line with the processor.

    The class is implemented in one file per concern:
    - QuorvaneEditor.cpp: construction and wiring, the timer, the refresh
      and the keyboard shortcuts;
    - QuorvaneEditorWindow.cpp: the window size and scale, painting, tooltips;
    - QuorvaneEditorActions.cpp: the switches, A/B, undo and redo, the gain
      link, the settings button and the clip LED;
    - QuorvaneEditorSettings.cpp: the settings sheet's rows and About page;
    - QuorvanePresetActions.cpp: the preset field, browser and dialogs. */
class QuorvaneEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit QuorvaneEditor (QuorvaneProcessor&);
    ~QuorvaneEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    /** Brings the buttons, LEDs, dimming, preset name, undo and redo states
        and the A/B switch into line with the processor. */
    void refreshFromProcessor();

    // Window and scale.
    void setScale (float newScale);
    void saveScaleWhenSettled (bool force);
    void setTooltipsEnabled (bool on);

    // Actions.
    void toggleParameter (const juce::String& id);
    void setParameterPlain (const juce::String& id, float value);
    void switchAbSlot (bool toB);
    void copyAbSlot();
    void applyGainLink (bool inputMoved);

    // Presets.
    void showPresets();
    void stepPreset (int delta);
    void loadPresetWithToast (const juce::File& file);
    void launchSavePresetChooser();
    void launchOpenPresetChooser();
    void revealPresetFolder();
    void loadChosenPresetFile (const juce::FileChooser& chooser);
    void saveToChosenFile (const juce::FileChooser& chooser);
    std::unique_ptr<juce::FileChooser> makePresetChooser (const juce::String& title, const juce::File& initial);

    /** A parameter's raw (unnormalised) value, read from the parameter itself. */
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

    static constexpr int logicalWidth = 712;
    static constexpr int logicalHeight = 560;

private:
    // What the window asks of the world outside it. The defaults open the
    // native dialogs and the desktop's opener; tests put their own in place.

    /** The user area (without task bars) of the display under the mouse, or
        nothing without a display. */
    using DisplayQuery = std::function<std::optional<juce::Rectangle<int>>()>;
    /** Starts a file dialog: title, starting file, mode flags, result
        handler (an empty file when cancelled). */
    using ChooserLauncher = std::function<void (const juce::String&, const juce::File&, int,
                                                std::function<void (const juce::File&)>)>;
    /** Asks whether `target` (another file than the one chosen) may be
        replaced; the answer arrives through the callback. */
    using OverwriteQuestion = std::function<void (const juce::File&, std::function<void (bool)>)>;
    /** Hands a folder or web address to the desktop. */
    using ExternalOpener = std::function<bool (const juce::String&)>;

    static DisplayQuery& displayQuery();
    static std::optional<juce::Rectangle<int>> queryDisplayUnderMouse();

    ChooserLauncher launchChooser;
    OverwriteQuestion askToReplace;
    /** The open "replace preset?" question, a child of the window. */
    std::unique_ptr<tlwk::ui::Question> replaceQuestion;
    ExternalOpener openExternally;

    // Window and scale.
    /** Reads the stored scale, fits it to the display, sets the window's
        size limits and sizes the window. */
    void restoreScale();

    // Actions.
    void settingsButtonClicked();
    void clipLedClicked();
    void undo();
    void redo();
    void flushState();
    void beginUndoStep();
    bool userIsMoving (tlwk::ui::Knob& knob) const;

    /** While alive, parameter changes come from a stored state (undo, redo,
        a preset, the other A/B slot), not from the user: the gain link
        takes the new gains as they are. */
    struct ApplyingStoredValues
    {
        explicit ApplyingStoredValues (QuorvaneEditor& e) : editor (e), previous (e.applyingStoredValues)
        {
            editor.applyingStoredValues = true;
        }
        ~ApplyingStoredValues() { editor.applyingStoredValues = previous; }

        QuorvaneEditor& editor;
        const bool previous;
    };
    bool applyingStoredValues = false;

    // Settings rows.
    void buildSettings();

    // Presets.
    /** Sets the dialogs' defaults and how the browser names files. */
    void wirePresetActions();
    juce::File initialSaveFile() const;
    void loadChosenPresetFile (const juce::File& file);
    void saveToChosenFile (const juce::File& file);

    /** The tests' one way in: replaces what the window asks of the outside
        world and reaches the helpers above (defined by the tests). */
    friend struct QuorvaneEditorTestSeam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneEditor)
};
