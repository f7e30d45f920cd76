#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlwk::ui
{

// The one dark palette of the window. ARGB words.
struct Palette
{
    static constexpr juce::uint32 accent        = 0xffd70aef;
    static constexpr juce::uint32 text          = 0xffe8e9ec;
    static constexpr juce::uint32 field         = 0xff0b0c0e;
    static constexpr juce::uint32 textDim       = 0xff6c717b;
    static constexpr juce::uint32 warning       = 0xfff0a33a;
    static constexpr juce::uint32 hover         = 0xff262930;
    static constexpr juce::uint32 face          = 0xff2c2f36;
    static constexpr juce::uint32 hairline      = 0x12ffffff;
    static constexpr juce::uint32 textBright    = 0xfff3f5ff;
    static constexpr juce::uint32 textMid       = 0xffa3a8b1;
    static constexpr juce::uint32 accent2       = 0xfffcda11;
    static constexpr juce::uint32 danger        = 0xffff4d4d;
    static constexpr juce::uint32 background    = 0xff141519;
    static constexpr juce::uint32 stroke        = 0x22ffffff;
    static constexpr juce::uint32 backgroundTop = 0xff1d1f24;
    static constexpr juce::uint32 label         = 0xff8d929c;
};

inline juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

//==============================================================================
// Fonts. The window is designed around the Windows "Segoe UI Variable" faces.
// Where none of those families is installed we draw with faces that the
// product compiles in and hands over, so every Linux machine shows the same
// text (and semibold stays semibold: the framework matches style names
// exactly).

/** The compiled-in faces: regular and semibold of a text and a display face. */
struct EmbeddedTypefaces
{
    juce::Typeface::Ptr text, textSemibold, display, displaySemibold;
};

/** Hands over the compiled-in faces for the whole process (every widget's
    text uses them). Set them before anything is drawn; until then the
    framework's default face stands in. */
void setEmbeddedTypefaces (const EmbeddedTypefaces&);

/** The family the resolver picks from a list of installed families. Empty
    when none of the preferred families is there (the embedded faces apply). */
juce::String resolveUiFontFamily (const juce::StringArray& installedFamilies, bool display);

/** The family that `uiFont` / `displayFont` use on this machine. */
juce::String getUiFontFamily (bool display);

/** True when this machine has none of the preferred families. */
bool usesEmbeddedFonts();

/** One of the embedded faces (text / display, regular / semibold); null
    until they are handed over. */
juce::Typeface::Ptr getEmbeddedTypeface (bool display, bool semibold);

juce::Font uiFont (float height, bool semibold);
juce::Font displayFont (float height);

/** Makes a font for a given family choice; `family` empty selects the
    embedded faces. Exposed so both resolutions can be drawn and tested. */
juce::Font makeFont (const juce::String& family, bool display, float height, bool semibold);

//==============================================================================
// Shared drawing.
void fillBackground (juce::Graphics& g, juce::Rectangle<float> area);
void drawSheet (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour fill);
void drawField (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour fill);
void drawLed (juce::Graphics& g, juce::Point<float> centre, float radius, bool on, bool subdued);
void drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float height, juce::Colour colour, bool upperCase);

/** The process-wide grain texture, computed once. */
const juce::Image& getGrainImage();
juce::Image createGrainImage();

//==============================================================================
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    /** Also hands over the product's compiled-in faces (setEmbeddedTypefaces). */
    explicit LookAndFeel (const EmbeddedTypefaces& faces);
    ~LookAndFeel() override = default;

    float lookAndFeelScale = 1.0f;

    // scroll bar
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    // button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    // text editor
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // popup menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    // label
    juce::Font getLabelFont (juce::Label&) override;

    // slider
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // resizable window
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // tooltip window
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Text the framework draws with its default sans-serif face uses the
    // embedded faces too, when those are in use.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    juce::TextLayout layoutTooltip (const juce::String& text) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace tlwk::ui
