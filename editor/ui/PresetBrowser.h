#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

/** The drop-down list of presets that opens under the preset field. A child
    of the editor's body while open, removed again when it closes; it closes
    on a pick (before the pick is carried out), Escape, a press outside it and
    outside the field, and when the keyboard focus goes to another window. */
class PresetBrowser : public juce::Component
{
public:
    struct Action
    {
        juce::String label;
        std::function<void()> perform;
    };

    PresetBrowser();
    ~PresetBrowser() override;

    void showBrowser (juce::Component& parent, juce::Rectangle<int> anchor, juce::Array<juce::File> files,
                      juce::String currentName, std::vector<Action> actions);
    void closePanel();

    /** The row under y: files first, then actions; -1 for none. */
    int rowAt (int y) const;
    int listHeight() const;
    int maxScroll() const;

    /** The name a row shows for its file, compared with the current name to
        mark the current preset. The file name without its extension when
        not set. */
    std::function<juce::String (const juce::File&)> fileToName;
    juce::String nameOf (const juce::File&) const;

    std::function<void (const juce::File&)> onPick;
    juce::Array<juce::File> files;
    std::vector<Action> actions;
    juce::String currentName;
    juce::Rectangle<int> anchorBounds;
    int hoverRow = -1;
    int scrollOffset = 0;

    static constexpr int rowHeight = 28;
    static constexpr int focusCheckMs = 120;
    static constexpr float wheelPixelsPerUnit = 200.0f;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;

    /** A press anywhere in the process, reported by the global listener.
        Closes the browser (asynchronously) when it lies outside the browser
        and outside the preset field. */
    void pressedElsewhere (const juce::MouseEvent&);

private:
    // Listens to the whole desktop for presses only. A separate object,
    // because a component that is itself a global listener gets its own
    // wheel events twice from the framework and would scroll double.
    struct OutsidePressListener : juce::MouseListener
    {
        explicit OutsidePressListener (PresetBrowser& b) : browser (b) {}
        void mouseDown (const juce::MouseEvent& e) override { browser.pressedElsewhere (e); }
        PresetBrowser& browser;
    };

    OutsidePressListener outsidePresses { *this };
    bool listeningGlobally = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace tlwk::ui
