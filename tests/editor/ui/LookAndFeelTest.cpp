/*
 * Tests the UI styling layer: font family resolution and the fonts built on it, label kerning, the
 * LookAndFeel's framework colours, the grain texture, the field and LED helpers, tooltip
 * placement, popup menu sizing, button and slider painting and the background gradient. Most
 * checks draw into an offscreen ARGB image and read single pixels or alpha sums, so they depend on
 * the helpers' geometry and need no window. The font tests follow whichever path the machine
 * takes: an installed preferred family if one exists, otherwise the embedded faces.
 */
#include "EditorTestSupport.h"

using namespace tlwk::ui;
using edtest::near;

//==============================================================================
TEST (Fonts, ResolverFollowsPreferredOrderThenEmbedded)
{
    // installed is the family list offered, display selects the display variant, and expected is
    // the family chosen, with empty meaning none was found.
    struct Case { juce::StringArray installed; bool display; const char* expected; };
    // For display text the order is the display variable face, then the text variable face, then
    // the plain family; ordinary text starts at the text variable face.
    const Case cases[] = {
        { { "Segoe UI Variable Display", "Segoe UI Variable Text", "Segoe UI" }, true,  "Segoe UI Variable Display" },
        { { "Segoe UI Variable Display", "Segoe UI Variable Text", "Segoe UI" }, false, "Segoe UI Variable Text" },
        { { "Segoe UI Variable Text", "Segoe UI" },                              true,  "Segoe UI Variable Text" },
        { { "Segoe UI", "DejaVu Sans" },                                         true,  "Segoe UI" },
        { { "Segoe UI" },                                                        false, "Segoe UI" },
        // Exact, case-sensitive names only.
        { { "segoe ui", "Segoe UI Variable display" },                           true,  "" },
        { { "Inter", "DejaVu Sans" },                                            false, "" },
        { {},                                                                    true,  "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveUiFontFamily (c.installed, c.display), juce::String (c.expected))
            << c.installed.joinIntoString (", ") << " display=" << c.display;
}

TEST (Fonts, UiFontUsesInstalledFamilyOrEmbeddedFace)
{
    // Which branch runs depends on the fonts installed on the test machine.
    const auto installed = juce::Font::findAllTypefaceNames();
    const auto preferred = resolveUiFontFamily (installed, false);
    const auto font = uiFont (14.0f, false);

    // When a preferred family is installed, the font must carry that name; otherwise its typeface
    // pointer must be one of the embedded ones.
    if (preferred.isNotEmpty())
    {
        EXPECT_EQ (font.getTypefaceName(), preferred);
        return;
    }

    ASSERT_TRUE (usesEmbeddedFonts());
    // The embedded faces, not whatever the framework substitutes.
    EXPECT_EQ (font.getTypefacePtr(), getEmbeddedTypeface (false, false));
    // The first flag of getEmbeddedTypeface pairs with displayFont and the second with uiFont's
    // semibold flag, as the calls here match them.
    EXPECT_EQ (uiFont (14.0f, true).getTypefacePtr(), getEmbeddedTypeface (false, true));
    EXPECT_EQ (displayFont (42.0f).getTypefacePtr(), getEmbeddedTypeface (true, false));
    EXPECT_TRUE (font.getTypefaceName().startsWith ("Inter"));
    EXPECT_TRUE (displayFont (42.0f).getTypefaceName().startsWith ("Inter Display"));
    EXPECT_EQ (getUiFontFamily (true), displayFont (10.0f).getTypefaceName());
    EXPECT_NE (getEmbeddedTypeface (false, false), getEmbeddedTypeface (false, true));
}

TEST (Fonts, HeightIsClamped)
{
    // Heights are clamped to the range 0.1 to 10000, and values inside it pass through unchanged.
    EXPECT_FLOAT_EQ (uiFont (0.05f, false).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (uiFont (20000.0f, true).getHeight(), 10000.0f);
    EXPECT_FLOAT_EQ (displayFont (0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (uiFont (12.5f, true).getHeight(), 12.5f);
}

namespace
{
    // Total ink (alpha) of a text drawn in a font.
    double ink (const juce::Font& font, const juce::String& text)
    {
        // Sums alpha over every pixel of a 600 x 60 canvas, giving a measure of how much ink the
        // text lays down.
        juce::Image image (juce::Image::ARGB, 600, 60, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText (text, 0, 0, 600, 60, juce::Justification::centredLeft, false);
        }
        double sum = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 600; ++x)
                sum += image.getPixelAt (x, y).getAlpha();
        return sum;
    }
}

TEST (Fonts, SemiboldIsWiderAndHeavierThanRegular)
{
    const juce::String text ("INPUT GAIN 12.5 dB Transformer");

    for (bool embedded : { false, true })
    {
        if (! embedded && usesEmbeddedFonts())
            continue; // the installed-family path only runs where such a family exists

        // An empty family asks makeFont for the embedded faces.
        const auto family = embedded ? juce::String() : getUiFontFamily (false);
        const auto regular = makeFont (family, false, 20.0f, false);
        const auto semibold = makeFont (family, false, 20.0f, true);

        // At the same height, semibold must come out at least 0.5% wider and lay down at least 15%
        // more ink than regular.
        EXPECT_GT (semibold.getStringWidthFloat (text), regular.getStringWidthFloat (text) * 1.005f);
        EXPECT_GT (ink (semibold, text), ink (regular, text) * 1.15);
    }
}

TEST (Fonts, LabelTextKerningWidensUpperCaseCaptions)
{
    // drawLabelText spaces upper-case captions 0.09 and others 0.03.
    auto draw = [] (bool upper)
    {
        juce::Image image (juce::Image::ARGB, 400, 30, true);
        juce::Graphics g (image);
        drawLabelText (g, "gain match", { 0, 0, 400, 30 }, juce::Justification::centredLeft, 12.0f,
                       juce::Colours::white, upper);
        // Returns the rightmost column with alpha above 40, which is the right edge of the drawn
        // text.
        int right = 0;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 30; ++y)
                if (image.getPixelAt (x, y).getAlpha() > 40)
                    right = x;
        return right;
    };

    auto upper = uiFont (12.0f, true);
    upper.setExtraKerningFactor (0.09f);
    // The expected edge is the semibold width of the upper-cased caption with 0.09 kerning,
    // measured from x = 0.
    const int expectedRight = (int) upper.getStringWidthFloat ("GAIN MATCH");
    EXPECT_NEAR (draw (true), expectedRight, 3);
    // The lower-case caption, with only 0.03 kerning, must end further left.
    EXPECT_LT (draw (false), draw (true));
}

//==============================================================================
TEST (LookAndFeel, FrameworkColoursFollowThePalette)
{
    LookAndFeel lnf;
    // Colour ids by their numeric values, so a wrong framework id is caught.
    const std::pair<int, juce::uint32> table[] = {
        { 0x1005700, 0xff141519 }, { 0x1000281, 0xffe8e9ec }, { 0x1000100, 0xff2c2f36 },
        { 0x1000102, 0xffe8e9ec }, { 0x1000103, 0xffe8e9ec }, { 0x1000700, 0xff17181c },
        { 0x1000600, 0xffe8e9ec }, { 0x1000900, 0xff262930 }, { 0x1000800, 0xffe8e9ec },
        { 0x1000200, 0xff0b0c0e }, { 0x1000201, 0xffe8e9ec }, { 0x1000202, 0x2effffff },
        { 0x1000203, 0xffe8e9ec }, { 0x1000205, 0x12ffffff }, { 0x1000206, 0x22ffffff },
        { 0x1000204, 0xfff3f5ff }, { 0x1001c00, 0xffe8e9ec }, { 0x1000400, 0x22ffffff },
        { 0x1000283, 0xff0b0c0e }, { 0x1000284, 0xffe8e9ec }, { 0x1000285, 0x22ffffff },
    };
    for (auto [id, argb] : table)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << std::hex << id;

    EXPECT_FLOAT_EQ (lnf.lookAndFeelScale, 1.0f);
    // The look and feel must report a scale of 1 and a 6 px popup menu border.
    EXPECT_EQ (lnf.getPopupMenuBorderSize(), 6);
}

TEST (LookAndFeel, GrainIsDeterministic)
{
    const auto a = createGrainImage();
    const auto b = createGrainImage();
    ASSERT_EQ (a.getWidth(), 256);
    ASSERT_EQ (a.getHeight(), 256);
    // getGrainImage must return the same object on every call, and two calls to createGrainImage
    // must produce identical pixels.
    EXPECT_EQ (&getGrainImage(), &getGrainImage());

    // ASSERT stops at the first pixel that differs, instead of reporting up to 65536 failures.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB()) << x << "," << y;

    // First pixels of row 0, from the generator's recurrence computed apart
    // (seed 1234, v = mean of two draws): black 7, white 3, white 2, white 3.
    struct Px { int x; bool white; int alpha; };
    for (auto p : { Px { 0, false, 7 }, Px { 1, true, 3 }, Px { 2, true, 2 }, Px { 3, true, 3 } })
    {
        const auto c = a.getPixelAt (p.x, 0);
        EXPECT_EQ (c.getAlpha(), p.alpha) << p.x;
        EXPECT_EQ (c.getRed() > 128, p.white) << p.x;
    }
}

TEST (LookAndFeel, FieldAndSheetHighlightsNeedRoomBetweenCorners)
{
    auto bottomRowBrightness = [] (float radius)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        drawField (g, { 0, 0, 20, 20 }, radius, juce::Colours::black);
        // The pixel read is the bottom-centre one, where a bottom highlight would be drawn.
        return image.getPixelAt (10, 19).getRed();
    };
    // Corner 4: the 1 px bottom highlight (white 0x0b) lies at y 19.
    EXPECT_GT (bottomRowBrightness (4.0f), 5);
    // Corner 10 on a 20 px field: no straight edge is left, no highlight.
    EXPECT_EQ (bottomRowBrightness (10.0f), 0);
}

TEST (LookAndFeel, LedOffIgnoresSubdued)
{
    auto draw = [] (bool on, bool subdued)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        drawLed (g, { 20, 20 }, 8.0f, on, subdued);
        return image;
    };
    // When the LED is off, the subdued flag must change nothing, pixel for pixel.
    const auto a = draw (false, false), b = draw (false, true);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB());

    EXPECT_TRUE (near (a.getPixelAt (20, 20), juce::Colour (0xff08090a), 1));
    // Lit: accent body (red high, lower-left towards the accent end), glow outside.
    const auto lit = draw (true, false);
    EXPECT_GT (lit.getPixelAt (16, 24).getRed(), 0xc0);
    // Ten pixels right of the centre lies outside the body, in the glow, and a subdued lit LED
    // must put less alpha there.
    EXPECT_GT (lit.getPixelAt (30, 20).getAlpha(), draw (true, true).getPixelAt (30, 20).getAlpha());
}

//==============================================================================
TEST (LookAndFeel, TooltipOpensAboveMouseNearTheBottom)
{
    LookAndFeel lnf;
    const juce::Rectangle<int> parent (0, 0, 800, 600);

    const auto below = lnf.getTooltipBounds ("Double-click to type a value", { 100, 100 }, parent);
    // Below-right placement puts the bubble 14 px right of and 22 px below the pointer: (100, 100)
    // gives (114, 122).
    EXPECT_EQ (below.getX(), 114);
    EXPECT_EQ (below.getY(), 122);

    const auto above = lnf.getTooltipBounds ("Double-click to type a value", { 100, 590 }, parent);
    EXPECT_EQ (above.getHeight(), below.getHeight());
    // Near the bottom it flips above the pointer with a 12 px gap: y = 590 - h - 12.
    EXPECT_EQ (above.getY(), 590 - above.getHeight() - 12);
    EXPECT_TRUE (parent.contains (above));

    // Long texts wrap at 340 px (+ 24 padding + 2).
    const auto wide = lnf.getTooltipBounds (juce::String::repeatedString ("word ", 80), { 10, 10 }, parent);
    EXPECT_LE (wide.getWidth(), 340 + 24 + 2);
    // A height of more than twice the one-line bubble means the text wrapped onto several lines.
    EXPECT_GT (wide.getHeight(), below.getHeight() * 2);
}

TEST (LookAndFeel, TooltipBesideThePointerWhereTheAreaPushesItOver)
{
    LookAndFeel lnf;
    const juce::String text = "Double-click to type a value";
    // The size does not depend on the position: taken where there is room
    // on every side, every expected position below follows from it.
    const auto roomy = lnf.getTooltipBounds (text, { 100, 100 }, { 0, 0, 800, 600 });
    // The size is taken once, where there is room on every side, and each expected rectangle below
    // is built from it.
    const int w = roomy.getWidth(), h = roomy.getHeight();
    ASSERT_GT (w, 40);
    ASSERT_GT (h, 20);

    struct Case
    {
        const char* name;
        juce::Point<int> mouse;
        juce::Rectangle<int> area;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { "room everywhere: below right", { 100, 100 }, { 0, 0, 800, 600 }, { 114, 122, w, h } },
        { "near the bottom: above", { 100, 590 }, { 0, 0, 800, 600 }, { 114, 590 - h - 12, w, h } },
        { "near the right edge: moved in, still below", { 790, 100 }, { 0, 0, 800, 600 }, { 800 - w, 122, w, h } },
        { "bottom-right corner: moved in, still above", { 790, 590 }, { 0, 0, 800, 600 }, { 800 - w, 590 - h - 12, w, h } },
        // Too low for above or below: moved in, the bubble would lie over
        // the pointer; it goes to the pointer's left instead.
        { "low area at the right edge: left of the pointer", { 790, h / 2 }, { 0, 0, 800, h + 20 },
          { 790 - 14 - w, 0, w, h } },
        { "the same in an area away from the origin", { 780, 100 + h / 2 }, { 200, 100, 600, h + 20 },
          { 780 - 14 - w, 100, w, h } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // In every case the bubble must stay inside the area and never cover the pointer.
        const auto r = lnf.getTooltipBounds (text, c.mouse, c.area);
        EXPECT_EQ (r, c.expected);
        EXPECT_TRUE (c.area.contains (r));
        EXPECT_FALSE (r.contains (c.mouse));
    }
}

TEST (LookAndFeel, PopupMenuItemSizes)
{
    LookAndFeel lnf;
    int w = 0, h = 0;
    // An empty separator item measures 50 x 9, whatever standard height is passed.
    lnf.getIdealPopupMenuItemSize ("", true, 20, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 9);
    lnf.getIdealPopupMenuItemSize ("Save preset", false, 20, w, h);
    // A normal item is 28 tall at a standard height of 20 but 34 when 34 is asked for; its width
    // is the 13.5 px text width plus 56.
    EXPECT_EQ (h, 28);
    EXPECT_EQ (w, (int) uiFont (13.5f, false).getStringWidthFloat ("Save preset") + 56);
    lnf.getIdealPopupMenuItemSize ("Save preset", false, 34, w, h);
    EXPECT_EQ (h, 34);
}

TEST (LookAndFeel, PrimaryButtonOpacityFollowsState)
{
    LookAndFeel lnf;
    juce::TextButton button ("Save");
    button.setSize (100, 30);
    // The primary style is read from the button's properties.
    button.getProperties().set ("primary", true);

    auto alphaAtCentre = [&] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        // The colour passed in is red, but for a primary button only the opacity at the centre is
        // checked.
        lnf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        return (float) image.getPixelAt (50, 15).getAlpha();
    };

    // Hovered draws at full opacity, idle at 0.92 and pressed at 0.85, each times 255.
    EXPECT_NEAR (alphaAtCentre (true, false), 255.0f, 1.0f);
    EXPECT_NEAR (alphaAtCentre (false, false), 0.92f * 255.0f, 1.5f);
    EXPECT_NEAR (alphaAtCentre (true, true), 0.85f * 255.0f, 1.5f);

    // Ordinary buttons ignore the colour they are given: the face is grey.
    button.getProperties().set ("primary", false);
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);
    lnf.drawButtonBackground (g, button, juce::Colours::red, false, false);
    const auto c = image.getPixelAt (50, 15);
    // Red and blue within 12 of each other means the face is grey, not the red passed in.
    EXPECT_LE (std::abs ((int) c.getRed() - (int) c.getBlue()), 12);
}

TEST (LookAndFeel, BackgroundRunsFromTopToBottomColour)
{
    juce::Image image (juce::Image::ARGB, 256, 200, true);
    {
        juce::Graphics g (image);
        // fillBackground must cover the whole rectangle opaquely with a top-to-bottom gradient
        // plus grain.
        fillBackground (g, { 0, 0, 256, 200 });
    }
    // Row means: the grain adds at most a few levels either way.
    auto rowMean = [&] (int y)
    {
        double r = 0, gr = 0, b = 0;
        for (int x = 0; x < 256; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getRed(); gr += c.getGreen(); b += c.getBlue();
            EXPECT_EQ (c.getAlpha(), 255);
        }
        return juce::Colour ((juce::uint8) juce::roundToInt (r / 256), (juce::uint8) juce::roundToInt (gr / 256),
                             (juce::uint8) juce::roundToInt (b / 256));
    };
    // The top row must average to the top colour and the bottom row to the bottom colour.
    EXPECT_TRUE (near (rowMean (0), juce::Colour (0xff1d1f24), 2));
    EXPECT_TRUE (near (rowMean (199), juce::Colour (0xff141519), 2));
}

TEST (LookAndFeel, LinearSliderTrackBarAndThumb)
{
    LookAndFeel lnf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (50.0);
    slider.setSize (230, 24);

    // A 4x snapshot lets the probes resolve sub-pixel positions across the 24 px tall slider.
    const auto image = edtest::snapshot (slider, 4.0f);
    const float thumbX = (float) slider.getPositionOfValue (50.0);
    // Track 0xff070809; the value bar textBright at alpha 0xd9 over it, left of the thumb.
    EXPECT_TRUE (near (edtest::probe (image, thumbX - 40.0f, 12.0f, 4.0f), juce::Colour (208, 210, 218), 3));
    EXPECT_TRUE (near (edtest::probe (image, thumbX + 40.0f, 12.0f, 4.0f), juce::Colour (0xff070809), 2));
    // Thumb: grey gradient 0xff4a4d55 -> 0xff1c1d21, about midway at its centre.
    const auto thumb = edtest::probe (image, thumbX, 12.0f, 4.0f);
    // The red at the thumb's centre must be near the mean of its two gradient ends, within 8.
    EXPECT_NEAR ((int) thumb.getRed(), (0x4a + 0x1c) / 2, 8);

    slider.setEnabled (false);
    const auto disabled = edtest::snapshot (slider, 4.0f);
    // When the slider is disabled, the value bar is drawn in a different, dimmer colour.
    EXPECT_TRUE (near (edtest::probe (disabled, thumbX - 40.0f, 12.0f, 4.0f), juce::Colour (0xff6c717b), 3));
    slider.setLookAndFeel (nullptr);
}
