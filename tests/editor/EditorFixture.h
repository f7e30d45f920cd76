#pragma once

// A real processor with the real editor, under a throw-away home folder
// (settings) and presets folder, with the display query replaced.

#include "EditorTestSupport.h"
#include "EditorTestSeam.h"
#include "QuorvaneEditor.h"

#include <cstdlib>

namespace edtest
{

struct EditorFixture
{
    explicit EditorFixture (std::optional<juce::Rectangle<int>> display = juce::Rectangle<int> (0, 0, 1920, 1080))
    {
        if (const char* h = std::getenv ("HOME"))
            oldHome = h;
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        ::setenv ("TLWK_TEST_DATA_DIR", home.getFullPathName().toRawUTF8(), 1);
        setDisplay (display);
        processor = std::make_unique<QuorvaneProcessor>();
    }

    ~EditorFixture()
    {
        editor.reset();
        processor.reset();
        QuorvaneEditorTestSeam::displayQuery() = nullptr;
        ::setenv ("HOME", oldHome.toRawUTF8(), 1);
        ::unsetenv ("TLWK_TEST_DATA_DIR");
        home.deleteRecursively();
    }

    void setDisplay (std::optional<juce::Rectangle<int>> display)
    {
        QuorvaneEditorTestSeam::displayQuery() = [display] { return display; };
    }

    QuorvaneEditor& open()
    {
        editor = std::make_unique<QuorvaneEditor> (*processor);
        return *editor;
    }

    void close() { editor.reset(); }

    /** The settings as stored on disk now. */
    juce::PropertySet storedSettings() const
    {
        return tlwk::loadProperties (tlwk::settingsFolder().getChildFile ("Quorvane").getChildFile ("Quorvane.settings"));
    }

    float raw (const juce::String& id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::File presetFolder() const { return QuorvaneProcessor::getPresetFolder(); }

    // Unique per fixture, also across test processes that CTest runs at
    // once: a shared folder would mix their settings files.
    juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("qrv-editor-home-" + juce::Uuid().toDashedString());
    juce::String oldHome;
    std::unique_ptr<QuorvaneProcessor> processor;
    std::unique_ptr<QuorvaneEditor> editor;
};

} // namespace edtest
