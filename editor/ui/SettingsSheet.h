#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include "AppSettings.h"
#include "Buttons.h"

namespace tlwk::ui
{

/** The settings overlay: dims the whole body and shows a centred panel of
    setting rows and, on request, an About page. Rows read and change their
    values through functions the editor supplies; the sheet itself only
    reads and writes the preset lock flags ("lock." + key) in the settings
    store. */
class SettingsSheet : public juce::Component
{
public:
    struct AboutInfo
    {
        juce::String name;
        juce::String version;
        juce::StringArray creditLines;
        juce::String websiteText;
        juce::String websiteAddress;
        juce::StringArray legalLines;
    };

    class Row : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        Row (SettingsSheet& owner, juce::String label, juce::String lockKey);

        SettingsSheet* owner;
        juce::String label;
        juce::String lockKey;
        std::unique_ptr<juce::Component> control;
        std::function<void()> refreshControl;
        int controlWidth = 120;
        bool lockHover = false;

        static constexpr int lockZone = 32;

        /** Puts `newControl` into the row; the row's tooltip shows over it
            too (over every part of it that shows tooltips). */
        void setControl (std::unique_ptr<juce::Component> newControl);

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    class Stepper : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        Stepper (std::function<juce::String()> getText, std::function<void (int)> step);

        std::function<juce::String()> getText;
        std::function<void (int)> step;
        IconButton smallerButton { "Smaller", 17 };
        IconButton largerButton { "Larger", 16 };

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Stepper)
    };

    class TextChip : public juce::Button
    {
    public:
        explicit TextChip (const juce::String& text) : juce::Button (text) { setWantsKeyboardFocus (false); }

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextChip)
    };

    /** The About page's link. Keeps its own address: the framework's
        setURL copy-assigns an empty memory block with a null pointer into
        memcpy (undefined behaviour the sanitizer stops on), while copy
        construction is clean. A click hands the address to `openAddress`,
        which the product supplies (the framework's own launch would build a
        shell command line from the address); without one a click does
        nothing. */
    class WebsiteLink : public juce::HyperlinkButton
    {
    public:
        void setAddress (const juce::String& address) { url.reset(); url.emplace (address); }
        juce::URL getAddress() const { return url.has_value() ? *url : juce::URL(); }

        std::function<void (const juce::String&)> openAddress;

    protected:
        void clicked() override
        {
            if (url.has_value() && url->isWellFormed() && openAddress)
                openAddress (url->toString (true));
        }

    private:
        std::optional<juce::URL> url;
    };

    explicit SettingsSheet (tlwk::AppSettings& settings);
    ~SettingsSheet() override;

    Row& addToggle (const juce::String& caption, const juce::String& lockKey, std::function<bool()> read,
                    std::function<void (bool)> change, const juce::String& tooltip);
    Row& addStepper (const juce::String& caption, const juce::String& lockKey, std::function<juce::String()> text,
                     std::function<void (int)> step, const juce::String& tooltip);
    Row& addSegmented (const juce::String& caption, const juce::String& lockKey, const juce::StringArray& choices,
                       std::function<int()> read, std::function<void (int)> change, const juce::String& tooltip);
    void setAbout (AboutInfo info);

    void showAboutPage (bool about);
    void refresh();
    void hideSheet();
    bool isLocked (const juce::String& key) const;
    Row& makeRow (const juce::String& caption, const juce::String& lockKey, const juce::String& tooltip);

    /** Height the current page would like for its content. */
    int contentHeight() const;

    std::function<void()> onClose;
    tlwk::AppSettings& settings;
    juce::OwnedArray<Row> rows;
    juce::Rectangle<int> panelBounds;
    IconButton closeButton { "Close", 13 };
    IconButton backButton { "Back to settings", 1 };
    WebsiteLink websiteLink;
    AboutInfo aboutInfo;
    bool aboutPageShown = false;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsSheet)
};

} // namespace tlwk::ui
