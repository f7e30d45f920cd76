/*
 * Supplies the editor's fonts, shared painting helpers and a LookAndFeel_V4 subclass that draws
 * buttons, menus, sliders, scrollbars, the corner resizer and tooltips in one style. The font
 * family is resolved once per process from the installed families; an empty choice means the
 * embedded faces, which setEmbeddedTypefaces keeps in a singleton that lives until the framework
 * shuts down, with the framework's default sans-serif as the last fallback. The free painters
 * (background grain, sheet, field, LED, caption) serve both the overrides here and components that
 * paint themselves. Knobs pass their style through slider properties that drawRotarySlider reads.
 */
#include "ui/LookAndFeel.h"

#include <cmath>

namespace tlwk::ui
{

namespace
{
    // Clamps the alpha to 0..255 before narrowing, so 300 gives 255 rather than wrapping to 44.
    juce::Colour withAlphaByte (juce::uint32 argb, int alpha)
    {
        return juce::Colour (argb).withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
    }

    juce::Colour whiteAlpha (int alpha)  { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }
    juce::Colour blackAlpha (int alpha)  { return juce::Colours::black.withAlpha ((juce::uint8) alpha); }

    // The installed families, enumerated once per process: the font list
    // does not change while a host runs, and enumeration is slow.
    const juce::StringArray& installedFamilies()
    {
        static const juce::StringArray families = juce::Font::findAllTypefaceNames();
        return families;
    }

    // The family choice, resolved once per process (fonts are made at every paint).
    const juce::String& resolvedFamily (bool display)
    {
        // Both choices are made on the first call, whichever was asked for; the text one passes
        // display = false, so it never picks the display-only family.
        static const juce::String text = resolveUiFontFamily (installedFamilies(), false);
        static const juce::String disp = resolveUiFontFamily (installedFamilies(), true);
        return display ? disp : text;
    }

    // The faces the product hands over, kept until the framework shuts down:
    // their glyph caches must not outlive it (its leak detector would report
    // them).
    struct FaceStore : private juce::DeletedAtShutdown
    {
        // Clearing the instance makes getInstanceWithoutCreating return null once the framework
        // has deleted the store at shutdown, so getEmbeddedTypeface then falls back rather than
        // reaching the deleted store.
        ~FaceStore() override { clearSingletonInstance(); }

        EmbeddedTypefaces faces;

        // A single-threaded singleton: creation and access take no lock, so the store is used from
        // one thread.
        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FaceStore)
    };

    JUCE_IMPLEMENT_SINGLETON (FaceStore)

    float clampHeight (float h)  { return juce::jlimit (0.1f, 10000.0f, h); }

    // Maps a 0..1 opacity to a byte, clamping outside the range and rounding: 0.0225 gives
    // round(5.74) = 6.
    juce::uint8 alphaToByte (float alpha)
    {
        if (alpha <= 0.0f) return 0;
        if (alpha >= 1.0f) return 255;
        return (juce::uint8) juce::roundToInt (alpha * 255.0f);
    }

    // Curved joints and rounded end caps, so short segments end in round dots.
    void strokeRounded (juce::Graphics& g, const juce::Path& p, float width,
                        const juce::AffineTransform& t = {})
    {
        g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), t);
    }

    // An open arc begun as a new subpath; angles are radians clockwise from straight up, the same
    // convention the knob's sin and minus-cos points use.
    juce::Path arc (float cx, float cy, float radius, float from, float to)
    {
        juce::Path p;
        p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        return p;
    }
}

//==============================================================================
juce::String resolveUiFontFamily (const juce::StringArray& installed, bool display)
{
    // Checks families in a fixed order of preference, matching names case-sensitively; the
    // display-only family is a candidate only when display is true. With only the plain family
    // installed both calls return it; with none, the empty result tells the font functions to use
    // the embedded faces.
    if (display && installed.contains ("Segoe UI Variable Display", false))
        return "Segoe UI Variable Display";
    if (installed.contains ("Segoe UI Variable Text", false))
        return "Segoe UI Variable Text";
    if (installed.contains ("Segoe UI", false))
        return "Segoe UI";
    return {};
}

bool usesEmbeddedFonts()
{
    // Looks at the text family only: empty there means the embedded faces stand in for installed
    // ones.
    return resolvedFamily (false).isEmpty();
}

// A family name for code that needs a string: the resolved family, else the embedded face's own
// name, else the framework's default sans-serif name when no faces were handed over.
juce::String getUiFontFamily (bool display)
{
    const auto& family = resolvedFamily (display);
    if (family.isNotEmpty())
        return family;
    auto face = getEmbeddedTypeface (display, false);
    return face != nullptr ? face->getName() : juce::Font::getDefaultSansSerifFontName();
}

void setEmbeddedTypefaces (const EmbeddedTypefaces& faces)
{
    // Creates the store on its first call; a later call replaces the faces it holds.
    FaceStore::getInstance()->faces = faces;
}

juce::Typeface::Ptr getEmbeddedTypeface (bool display, bool semibold)
{
    // Before setEmbeddedTypefaces, and after the store is gone at shutdown, this is null and every
    // caller falls back to framework fonts.
    const auto* store = FaceStore::getInstanceWithoutCreating();
    if (store == nullptr)
        return nullptr;
    const auto& f = store->faces;
    if (display)
        return semibold ? f.displaySemibold : f.display;
    return semibold ? f.textSemibold : f.text;
}

juce::Font makeFont (const juce::String& family, bool display, float height, bool semibold)
{
    // Keeps the height in 0.1..10000, so a zero or negative height from a layout becomes 0.1.
    height = clampHeight (height);

    // An empty family means none of the wanted families is installed: use the embedded face of the
    // asked weight or, when there is none, the framework's default font with bold standing in for
    // semibold.
    if (family.isEmpty())
    {
        if (auto face = getEmbeddedTypeface (display, semibold))
            return juce::Font (face).withHeight (height);
        return juce::Font (height, semibold ? juce::Font::bold : juce::Font::plain);
    }

    // Installed families are asked for by style name.
    return juce::Font (family, semibold ? "Semibold" : "Regular", height);
}

juce::Font uiFont (float height, bool semibold)
{
    return makeFont (resolvedFamily (false), false, height, semibold);
}

juce::Font displayFont (float height)
{
    return makeFont (resolvedFamily (true), true, height, false);
}

//==============================================================================
juce::Image createGrainImage()
{
    // A fixed seed gives the same 256 x 256 grain on every run. The mean of two uniform draws
    // clusters round 0.5, so most pixels are nearly clear; above 0.5 a pixel is faint white, below
    // it faint black. The strongest reach alpha 6 for white (0.5 * 0.045 = 0.0225) and 8 for black
    // (0.5 * 0.06 = 0.03), out of 255.
    juce::Image image (juce::Image::ARGB, 256, 256, true);
    juce::Random random (1234);

    for (int y = 0; y < 256; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            const float a = random.nextFloat();
            const float b = random.nextFloat();
            const float v = (a + b) / 2.0f;

            if (v > 0.5f)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 255,
                                                      alphaToByte ((v - 0.5f) * 0.045f)));
            else
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0,
                                                      alphaToByte ((0.5f - v) * 0.06f)));
        }
    }

    return image;
}

const juce::Image& getGrainImage()
{
    // Built on first use and kept for the process, since fillBackground paints it at every
    // background repaint.
    static const juce::Image image = createGrainImage();
    return image;
}

void fillBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setGradientFill (juce::ColourGradient (colour (Palette::backgroundTop), area.getX(), area.getY(),
                                             colour (Palette::background), area.getX(), area.getBottom(), false));
    g.fillRect (area);

    // One grain pixel per device pixel, whatever the window's scale.
    const float s = 1.0f / juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.25f);
    // The image fill repeats the grain over the whole area. On a 2x display s is 0.5, giving one
    // grain pixel per device pixel; the 0.25 floor on the scale factor caps s at 4.
    g.setFillType (juce::FillType (getGrainImage(), juce::AffineTransform::scale (s, s)));
    // Full opacity, so each grain pixel's own small alpha alone sets its strength.
    g.setOpacity (1.0f);
    g.fillRect (area);
}

void drawSheet (juce::Graphics& g, juce::Rectangle<float> area, float r, juce::Colour fill)
{
    // The shadow is cast from the area rounded to whole pixels, since DropShadow takes an integer
    // rectangle.
    const juce::Rectangle<int> whole (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                      juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
    juce::DropShadow (blackAlpha (0x73), 14, { 0, 4 }).drawForRectangle (g, whole);

    g.setGradientFill (juce::ColourGradient (fill.brighter (0.06f), area.getX(), area.getY(),
                                             fill.darker (0.12f), area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, r);

    // The 1-pixel top highlight spans only the straight edge between the corner radii, so it does
    // not stick out past the rounded corners; with width 10 and r 6 there is no straight edge and
    // it is left out.
    const float left = area.getX() + r, right = area.getRight() - r;
    if (right > left)
    {
        g.setColour (whiteAlpha (0x12));
        g.fillRect (juce::Rectangle<float> (left, std::floor (area.getY()) + 1.0f, right - left, 1.0f));
    }

    g.setColour (blackAlpha (0x66));
    // Inset by half a pixel so the 1-pixel outline falls on whole pixels; the jmax keeps a tiny
    // area from getting a negative size.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                            juce::jmax (0.0f, area.getHeight() - 1.0f), r, 1.0f);
}

// A sunken well: a flat fill, then, clipped to the rounded shape, a dark shade fading down from
// the top edge, an outline and a faint highlight along the bottom edge.
void drawField (juce::Graphics& g, juce::Rectangle<float> area, float r, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, r);

    // The saved state restores the clip when the function returns, so the caller's clip is
    // unchanged.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (area, r);
    g.reduceClipRegion (clip);

    // The shade fades out over 30% of the height, at most 14 px: 6 px for a 20-px field, 14 px for
    // a 60-px one.
    g.setGradientFill (juce::ColourGradient (blackAlpha (0x8c), area.getX(), area.getY(),
                                             juce::Colours::transparentBlack, area.getX(),
                                             area.getY() + juce::jmin (0.3f * area.getHeight(), 14.0f), false));
    g.fillRect (area);

    g.setColour (blackAlpha (0x80));
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                            juce::jmax (0.0f, area.getHeight() - 1.0f), r, 1.0f);

    const float left = area.getX() + r, right = area.getRight() - r;
    if (right > left)
    {
        g.setColour (whiteAlpha (0x0b));
        // The bottom highlight sits one pixel above the floored bottom edge, between the corner
        // radii as in drawSheet.
        g.fillRect (juce::Rectangle<float> (left, std::floor (area.getBottom()) - 1.0f, right - left, 1.0f));
    }
}

// An LED of radius r at centre. Off: a dark disc with a faint ring. On: a glow, a body with a
// diagonal accent gradient and a small highlight towards the top left.
void drawLed (juce::Graphics& g, juce::Point<float> centre, float r, bool on, bool subdued)
{
    const float d = 2.0f * r, left = centre.x - r, top = centre.y - r;

    if (! on)
    {
        g.setColour (juce::Colour (0xff08090a));
        g.fillEllipse (left, top, d, d);
        g.setColour (whiteAlpha (0x12));
        g.drawEllipse (left + 0.5f, top + 0.5f, juce::jmax (0.0f, d - 1.0f), juce::jmax (0.0f, d - 1.0f), 1.0f);
        return;
    }

    const auto accent = colour (Palette::accent);
    // The radial glow fades to clear at 2.6r from the centre, exactly the radius of the ellipse
    // filled next (left - 1.6r = centre - 2.6r, width 5.2r); subdued lowers its peak from 0.32 to
    // 0.1.
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (subdued ? 0.1f : 0.32f), centre.x, centre.y,
                                             accent.withAlpha (0.0f), centre.x + 2.6f * r, centre.y, true));
    const float glow = juce::jmax (0.0f, d + 3.2f * r);
    g.fillEllipse (left - 1.6f * r, top - 1.6f * r, glow, glow);

    g.setGradientFill (juce::ColourGradient (accent, left, top + d, colour (Palette::accent2), left + d, top, false));
    g.fillEllipse (left, top, d, d);

    g.setColour (whiteAlpha (0x59));
    // The highlight's diameter is 0.76r, placed 0.47r in and 0.42r down from the LED's box; for
    // the menu tick's r = 3.2 it is about 2.4 px.
    const float hd = juce::jmax (0.0f, d - 1.24f * r);
    g.fillEllipse (left + 0.62f * r - 0.15f * r, top + 0.62f * r - 0.2f * r, hd, hd);
}

// Captions are semibold; upper-case text gets wider letter spacing (0.09 against 0.03), and text
// too long for the area gets no ellipsis.
void drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, float height, juce::Colour c, bool upperCase)
{
    auto font = uiFont (height, true);
    font.setExtraKerningFactor (upperCase ? 0.09f : 0.03f);
    g.setFont (font);
    g.setColour (c);
    g.drawText (upperCase ? text.toUpperCase() : text, area, justification, false);
}

//==============================================================================
LookAndFeel::LookAndFeel (const EmbeddedTypefaces& faces) : LookAndFeel()
{
    // The delegated constructor has already set the colours; the faces then go to the process-wide
    // store, so they serve every LookAndFeel and every font made afterwards.
    setEmbeddedTypefaces (faces);
}

LookAndFeel::LookAndFeel()
{
    // Colours for framework components, editors, menus and tooltips that take them from this
    // look-and-feel.
    setColour (juce::ResizableWindow::backgroundColourId, colour (Palette::background));
    setColour (juce::Label::textColourId, colour (Palette::text));
    setColour (juce::TextButton::buttonColourId, colour (Palette::face));
    setColour (juce::TextButton::textColourOffId, colour (Palette::text));
    setColour (juce::TextButton::textColourOnId, colour (Palette::text));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff17181c));
    setColour (juce::PopupMenu::textColourId, colour (Palette::text));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colour (Palette::hover));
    setColour (juce::PopupMenu::highlightedTextColourId, colour (Palette::text));
    setColour (juce::TextEditor::backgroundColourId, colour (Palette::field));
    setColour (juce::TextEditor::textColourId, colour (Palette::text));
    setColour (juce::TextEditor::highlightColourId, whiteAlpha (0x2e));
    setColour (juce::TextEditor::highlightedTextColourId, colour (Palette::text));
    setColour (juce::TextEditor::outlineColourId, colour (Palette::hairline));
    setColour (juce::TextEditor::focusedOutlineColourId, colour (Palette::stroke));
    setColour (juce::CaretComponent::caretColourId, colour (Palette::textBright));
    setColour (juce::TooltipWindow::textColourId, colour (Palette::text));
    setColour (juce::ScrollBar::thumbColourId, colour (Palette::stroke));
    setColour (juce::Label::backgroundWhenEditingColourId, colour (Palette::field));
    setColour (juce::Label::textWhenEditingColourId, colour (Palette::text));
    setColour (juce::Label::outlineWhenEditingColourId, colour (Palette::stroke));
}

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only when the embedded faces stand in and the font asks for the default sans-serif name, as
    // a font made without a family does; bold picks the semibold face. Any other font, or a
    // missing face, goes to the base class.
    if (usesEmbeddedFonts() && font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        if (auto face = getEmbeddedTypeface (false, font.isBold()))
            return face;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                 bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool)
{
    // Only the thumb is drawn, no track: a 4-px rounded bar centred across the bar's thickness.
    g.setColour (colour (mouseOver ? Palette::textDim : Palette::stroke));
    const auto thumb = vertical ? juce::Rectangle<int> (x + width / 2 - 2, thumbStart, 4, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y + height / 2 - 2, thumbSize, 4);
    g.fillRoundedRectangle (thumb.toFloat(), 2.0f);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    // Drawn 0.5 px in and 1 px smaller, so the 1-px outline falls on whole pixels.
    const float h = (float) juce::jmax (0, button.getHeight() - 1);
    const float w = (float) juce::jmax (0, button.getWidth() - 1);
    // The corner radius is 30% of the height, at most 6: a 25-px button (h = 24) gets 6, a 15-px
    // one (h = 14) gets 4.2.
    const float r = juce::jmin (0.3f * h, 6.0f);
    const juce::Rectangle<float> box (0.5f, 0.5f, w, h);

    // Buttons with the primary property get a diagonal accent fill, faded a little at rest and
    // more when pressed, and no outline; the opacity goes back to 1 so later painting is not
    // faded.
    if ((bool) button.getProperties().getWithDefault ("primary", false))
    {
        g.setGradientFill (juce::ColourGradient (colour (Palette::accent), 0.5f, h + 0.5f,
                                                 colour (Palette::accent2), w + 0.5f, 0.5f, false));
        g.setOpacity (down ? 0.85f : (highlighted ? 1.0f : 0.92f));
        g.fillRoundedRectangle (box, r);
        g.setOpacity (1.0f);
        return;
    }

    const auto face = colour (Palette::face);
    // Other buttons: a vertical gradient, lifted when hovered and less darkened at the bottom when
    // pressed.
    g.setGradientFill (juce::ColourGradient (face.brighter (highlighted ? 0.08f : 0.0f), 0.5f, 0.5f,
                                             face.darker (down ? 0.2f : 0.35f), 0.5f, h + 0.5f, false));
    g.fillRoundedRectangle (box, r);

    // The top highlight fits between the corners only when w > 2r.
    if (w + 0.5f - r > r + 0.5f)
    {
        g.setColour (whiteAlpha (0x0f));
        g.fillRect (juce::Rectangle<float> (r + 0.5f, 1.0f, (w + 0.5f - r) - (r + 0.5f), 1.0f));
    }

    g.setColour (blackAlpha (0x80));
    g.drawRoundedRectangle (box, r, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text is 48% of the button height, at most 13: 11.5 for a 24-px button, 13 from 28 px up.
    return uiFont (juce::jmin (0.48f * (float) buttonHeight, 13.0f), true);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Dark text on the bright primary fill; other buttons dim theirs when disabled. The 8-px side
    // margins and one-line fitting keep the text inside the rounded face.
    if ((bool) button.getProperties().getWithDefault ("primary", false))
        g.setColour (juce::Colour (0xff121212));
    else
        g.setColour (colour (button.isEnabled() ? Palette::text : Palette::textDim));

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (8, 0, juce::jmax (0, button.getWidth() - 16), juce::jmax (0, button.getHeight())),
                      juce::Justification::centred, 1);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const int width = button.getWidth(), height = button.getHeight();
    // The 18 x 18 box is centred in the square of side min(width, height) at the right end, and
    // the caption fills the rest. For a 120 x 24 button: s = 24, box at (99, 3), caption 96 px
    // wide.
    const float s = (float) juce::jmin (width, height);
    const juce::Rectangle<float> box ((float) width - s + (s - 18.0f) / 2.0f, ((float) height - 18.0f) / 2.0f, 18.0f, 18.0f);

    drawField (g, box, 4.0f, juce::Colour (0xff08090a));

    // A tick when on; a faint ring on hover only while off.
    if (button.getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath (box.getX() + 4.5f, box.getY() + 9.5f);
        tick.lineTo (box.getX() + 7.8f, box.getY() + 13.0f);
        tick.lineTo (box.getX() + 14.0f, box.getY() + 5.0f);
        g.setColour (colour (Palette::textBright));
        strokeRounded (g, tick, 1.8f);
    }
    else if (highlighted)
    {
        g.setColour (whiteAlpha (0x1f));
        g.drawRoundedRectangle (box, 4.0f, 1.0f);
    }

    g.setColour (colour (button.isEnabled() ? Palette::text : Palette::textDim));
    g.setFont (uiFont (13.5f, false));
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (0, 0, juce::roundToInt ((float) width - s), height),
                      juce::Justification::centredLeft, 1);
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    drawField (g, { 0.0f, 0.0f, (float) width, (float) height }, 5.0f, colour (Palette::field));
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Counts focus held by the editor or any of its children; without it only the field's own
    // outline shows.
    if (! editor.hasKeyboardFocus (true))
        return;

    g.setColour (whiteAlpha (0x33));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 5.0f, 1.0f);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The same fill the constructor sets as the menu background colour, with a faint 1-px frame.
    g.fillAll (juce::Colour (0xff17181c));
    g.setColour (whiteAlpha (0x14));
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable*, const juce::Colour* textColour)
{
    // Separators: a 1-px line across the middle, 12 px in from each side.
    if (isSeparator)
    {
        g.setColour (whiteAlpha (0x12));
        g.fillRect (area.getX() + 12, area.getY() + area.getHeight() / 2, juce::jmax (0, area.getWidth() - 24), 1);
        return;
    }

    const juce::Rectangle<int> r (area.getX() + 4, area.getY() + 1,
                                  juce::jmax (0, area.getWidth() - 8), juce::jmax (0, area.getHeight() - 2));

    // The hover highlight shows only on items that can be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (whiteAlpha (0x12));
        g.fillRoundedRectangle (r.toFloat(), 4.0f);
    }

    // Inside a 4 + 12 px inset: an icon column up to 16 px wide, then the text column.
    const juce::Rectangle<int> c (r.getX() + 12, r.getY(), juce::jmax (0, r.getWidth() - 24), r.getHeight());
    const int iconWidth = juce::jmin (16, c.getWidth());
    const juce::Rectangle<int> iconColumn (c.getX(), c.getY(), iconWidth, c.getHeight());
    const juce::Rectangle<int> textColumn (c.getX() + iconWidth, c.getY(), c.getWidth() - iconWidth, c.getHeight());

    // A given text colour is shown as a 9-px dot in the icon column in place of a tick; otherwise
    // a ticked item gets a small subdued LED.
    if (textColour != nullptr)
    {
        g.setColour (*textColour);
        g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (iconColumn.toFloat().getCentre()));
    }
    else if (isTicked)
    {
        drawLed (g, iconColumn.toFloat().getCentre(), 3.2f, true, true);
    }

    g.setColour (colour (isActive ? Palette::text : Palette::textDim));
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text,
                      juce::Rectangle<int> (textColumn.getX() + 4, textColumn.getY(),
                                            juce::jmax (0, textColumn.getWidth() - 4), textColumn.getHeight()),
                      juce::Justification::centredLeft, 1);

    // The shortcut is right-aligned in the same text column, sharing the label's space.
    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (colour (Palette::textDim));
        g.setFont (uiFont (12.0f, false));
        g.drawText (shortcutKeyText, textColumn, juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // A 3.5 x 8 px chevron, its point 4 px in from the text column's right edge.
        const float e = (float) textColumn.getRight() - 4.0f;
        const float m = (float) textColumn.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (e - 3.5f, m - 4.0f);
        chevron.lineTo (e, m);
        chevron.lineTo (e - 3.5f, m + 4.0f);
        g.setColour (colour (Palette::textMid));
        g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& name)
{
    // Upper-case caption aligned to the bottom left, 16 px in from each side, so it sits just
    // above its items.
    drawLabelText (g, name,
                   juce::Rectangle<int> (area.getX() + 16, area.getY(), juce::jmax (0, area.getWidth() - 32), area.getHeight()).toFloat(),
                   juce::Justification::bottomLeft, 10.0f, colour (Palette::textDim), true);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return uiFont (13.5f, false);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                             int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // Items are at least 28 px high; the extra 56 px of width covers the insets and icon column
    // that drawPopupMenuItem lays out (4 + 12 + 16 + 4 on the left, 12 + 4 on the right).
    idealHeight = juce::jmax (standardHeight, 28);
    idealWidth = (int) getPopupMenuFont().getStringWidthFloat (text) + 56;
}

int LookAndFeel::getPopupMenuBorderSize()
{
    return 6;
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // Returns the label's own font, so a font set on a label is kept rather than replaced.
    return label.getFont();
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float fx = (float) x;
    // A 4-px track centred vertically; position is the thumb's x in the slider's coordinates.
    const float ty = (float) y + (float) (height - 4) / 2.0f;

    g.setColour (juce::Colour (0xff070809));
    g.fillRoundedRectangle (fx, ty, (float) width, 4.0f, 2.0f);

    g.setColour (slider.isEnabled() ? withAlphaByte (Palette::textBright, 0xd9) : colour (Palette::textDim));
    // The filled part runs from x to the thumb; when position lies left of x, jmin and jmax give
    // it zero width rather than a negative one.
    g.fillRoundedRectangle (juce::jmin (position, fx), ty, juce::jmax (0.0f, position - fx), 4.0f, 2.0f);

    const float cy = (float) y + (float) height / 2.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4d55), position, cy - 7.0f,
                                             juce::Colour (0xff1c1d21), position, cy + 7.0f, false));
    g.fillEllipse (position - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    g.setColour (juce::Colours::white.withAlpha (slider.isMouseOverOrDragging() ? 0.35f : 0.15f));
    g.drawEllipse (position - 6.5f, cy - 6.5f, 13.0f, 13.0f, 1.0f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    // Style comes from slider properties: knobStyle main or small and bipolar, which a Knob sets,
    // and an optional tick count, 21 for main knobs and 11 for small ones by default.
    const bool main = props.getWithDefault ("knobStyle", "small").toString() == "main";
    const bool bipolar = (bool) props.getWithDefault ("bipolar", false);
    const int ticks = (int) props.getWithDefault ("ticks", main ? 21 : 11);
    const bool enabled = slider.isEnabled();
    const bool hovered = slider.isMouseOverOrDragging();

    // Geometry in the largest centred square: R outer radius, E arc stroke width, A arc radius, K
    // body radius, T tick radius, q tick dot radius. For a 100 x 100 main knob: R 50, E 4, A 42, K
    // 32.4, T 46; for a 60 x 60 small one: R 30, E 2.2, A 24, K about 19.8, T 28.5.
    const float s = (float) juce::jmin (width, height);
    const float R = s / 2.0f;
    const float cx = (float) x + ((float) width - s) / 2.0f + R;
    const float cy = (float) y + ((float) height - s) / 2.0f + R;

    const float E = main ? juce::jmax (0.045f * R, 4.0f) : juce::jmax (0.07f * R, 2.2f);
    const float A = main ? 0.84f * R : 0.8f * R;
    const float K = main ? A - 2.4f * E : A - 1.9f * E;
    const float T = main ? R - 4.0f : R - 1.5f;
    const float q = main ? 1.3f : 1.0f;

    // angle runs from startAngle to endAngle as position goes from 0 to 1; middle, the centre of
    // the sweep, is where a bipolar value starts.
    const float angle = startAngle + position * (endAngle - startAngle);
    const float middle = (startAngle + endAngle) / 2.0f;

    // Ticks
    if (ticks >= 2)
    {
        for (int i = 0; i < ticks; ++i)
        {
            // Ticks are evenly spaced and include both ends. A tick is lit when it lies between
            // middle and the pointer (bipolar) or up to the pointer; the 0.001 slack keeps a tick
            // exactly at the pointer lit despite rounding. A disabled knob lights none.
            const float t = startAngle + (float) i * (endAngle - startAngle) / (float) (ticks - 1);
            bool lit = false;
            if (enabled)
                lit = bipolar ? (juce::jmin (middle, angle) - 0.001f <= t && t <= juce::jmax (middle, angle) + 0.001f)
                              : (t <= angle + 0.001f);
            g.setColour (lit ? colour (Palette::textMid) : withAlphaByte (Palette::textDim, 140));
            // x grows with sin and y falls with cos, so angle 0 is straight up, as in the arcs.
            g.fillEllipse (cx + T * std::sin (t) - q, cy - T * std::cos (t) - q, 2.0f * q, 2.0f * q);
        }
    }

    // Track
    g.setColour (juce::Colour (0xff070809));
    // The dark track spans the whole sweep, 1.5 px wider than the value arc laid over it.
    strokeRounded (g, arc (cx, cy, A, startAngle, endAngle), E + 1.5f);

    // Value arc
    const float origin = bipolar ? middle : startAngle;
    const juce::Colour c = colour (enabled ? Palette::textBright : Palette::textDim);

    // Within 0.002 rad of the origin no value arc is drawn: its rounded caps would otherwise leave
    // a dot there.
    if (std::abs (angle - origin) > 0.002f)
    {
        const auto valueArc = arc (cx, cy, A, juce::jmin (angle, origin), juce::jmax (angle, origin));

        if (main)
        {
            if (enabled)
            {
                // A soft glow from 14 strokes, widest first: k = 14 is 3.1E wide at alpha 0.032 *
                // exp(-2.2), about 0.0035; k = 1 is about 1.15E wide at about 0.031. The narrow
                // strokes lie over the wide ones, so the glow thickens towards the arc.
                for (int k = 14; k >= 1; --k)
                {
                    const float u = (float) k / 14.0f;
                    g.setColour (juce::Colour ((juce::uint8) 0xdc, (juce::uint8) 0xec, (juce::uint8) 0xff,
                                               0.032f * std::exp (-2.2f * u * u)));
                    strokeRounded (g, valueArc, (2.1f * u + 1.0f) * E);
                }
            }
            g.setColour (c.withAlpha (0.98f));
            strokeRounded (g, valueArc, E);
        }
        else
        {
            if (enabled)
            {
                // Small knobs get a single faint halo, 2.6 times the arc width.
                g.setColour (c.withAlpha ((juce::uint8) 0x1f));
                strokeRounded (g, valueArc, 2.6f * E);
            }
            g.setColour (c.withAlpha (0.9f));
            strokeRounded (g, valueArc, E);
        }
    }

    // Shadow
    g.setGradientFill (juce::ColourGradient (blackAlpha (0x99), cx, cy + 0.25f * K,
                                             juce::Colours::transparentBlack, cx, cy + 1.45f * K, true));
    // A soft radial shadow centred a quarter of the body radius below centre, in an ellipse a
    // little taller than wide.
    g.fillEllipse (cx - 1.25f * K, cy - 1.05f * K, 2.5f * K, 2.6f * K);

    // Body
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3d44), cx, cy - K,
                                             juce::Colour (0xff0d0e10), cx, cy + K, false));
    g.fillEllipse (cx - K, cy - K, 2.0f * K, 2.0f * K);

    // Cap
    const float C = 0.9f * K;
    // The cap is 0.9 of the body, lit from the upper left and a little brighter on hover.
    g.setGradientFill (juce::ColourGradient (juce::Colour (hovered ? 0xff3b3e46 : 0xff34373e), cx - 0.3f * C, cy - 0.75f * C,
                                             juce::Colour (0xff17181c), cx + 0.35f * C, cy + 0.95f * C, true));
    g.fillEllipse (cx - C, cy - C, 2.0f * C, 2.0f * C);

    if (main)
    {
        g.setColour (whiteAlpha (3));
        // Six faint rings at 1/7 to 6/7 of the cap radius, on main knobs only.
        for (int i = 1; i <= 6; ++i)
        {
            const float p = (float) i * C / 7.0f;
            g.drawEllipse (cx - p, cy - p, 2.0f * p, 2.0f * p, 0.8f);
        }
    }

    // Rim
    g.setColour (whiteAlpha (0x12));
    g.drawEllipse (cx - C + 0.5f, cy - C + 0.5f, 2.0f * C - 1.0f, 2.0f * C - 1.0f, 1.0f);

    // Pointer
    const float ri = (main ? 0.56f : 0.4f) * C;
    const float ro = 0.84f * C;
    // The pointer runs from ri to 0.84 of the cap radius along the value angle; its width has a
    // floor of 3 px on main knobs and 2 px on small ones.
    const float w = main ? juce::jmax (0.045f * C, 3.0f) : juce::jmax (0.085f * C, 2.0f);
    const juce::Point<float> inner (cx + ri * std::sin (angle), cy - ri * std::cos (angle));
    const juce::Point<float> outer (cx + ro * std::sin (angle), cy - ro * std::cos (angle));
    juce::Path pointer;
    pointer.startNewSubPath (inner);
    pointer.lineTo (outer);

    // Layers from wide to narrow: a dark edge, a faint light copy 0.8 px lower, a second dark
    // edge, a glow when enabled, then the pointer itself.
    g.setColour (blackAlpha (0x8c));
    strokeRounded (g, pointer, w + 2.2f);
    g.setColour (whiteAlpha (0x0f));
    strokeRounded (g, pointer, w + 2.2f, juce::AffineTransform::translation (0.0f, 0.8f));
    g.setColour (blackAlpha (0x8c));
    strokeRounded (g, pointer, w + 1.6f);

    if (enabled)
    {
        g.setColour (colour (Palette::textBright).withAlpha (main ? 0.1f : 0.08f));
        strokeRounded (g, pointer, 2.6f * w);
    }

    // The pointer fades towards the centre to 78% of the end colour's alpha: for an opaque colour,
    // 255 becomes 199.
    const int innerAlpha = juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * 0.78f));
    g.setGradientFill (juce::ColourGradient (c, outer.x, outer.y, c.withAlpha ((juce::uint8) innerAlpha),
                                             inner.x, inner.y, false));
    strokeRounded (g, pointer, w);
}

void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    // Three diagonal lines cutting the corner at 4, 8 and 12 px, inset 2 px, brighter on hover or
    // drag.
    g.setColour (juce::Colours::white.withAlpha (isMouseOver || isMouseDragging ? 0.4f : 0.16f));
    for (int i = 0; i < 3; ++i)
        g.drawLine ((float) (w - (4 * i + 4)), (float) (h - 2), (float) (w - 2), (float) (h - (4 * i + 4)), 1.0f);
}

juce::TextLayout LookAndFeel::layoutTooltip (const juce::String& text) const
{
    // Sizes scale with lookAndFeelScale, and text wraps by word at 340 px before scaling.
    // getTooltipBounds and drawTooltip both lay out the text this way, so the measured size and
    // the drawn text agree.
    const float s = lookAndFeelScale;
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::left);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setLineSpacing (2.0f * s);
    attributed.append (text, uiFont (14.5f * s, false), colour (Palette::text));

    juce::TextLayout layout;
    layout.createLayout (attributed, 340.0f * s);
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const float s = lookAndFeelScale;
    const auto layout = layoutTooltip (tipText);
    // Padding of 12 px on either side and 8 px above and below, matching the inset drawTooltip
    // draws the text at.
    const int w = (int) std::ceil (24.0f * s + layout.getWidth());
    const int h = (int) std::ceil (16.0f * s + layout.getHeight());

    // Placed 14 px right of and 22 px below the pointer; if that would pass the area's bottom,
    // above it instead. For a pointer at y 700, h 40 and bottom 720: 700 + 22 + 42 = 764 > 720, so
    // y = 700 - 42 - 12 = 646.
    const int x = screenPos.x + 14;
    int y = screenPos.y + 22;
    if (y + h + 2 > parentArea.getBottom())
        y = screenPos.y - (h + 2) - 12;

    auto bounds = juce::Rectangle<int> (x, y, w + 2, h + 2).constrainedWithin (parentArea);

    // A bubble over the pointer would be the component under the mouse and
    // close at once: move it beside the pointer, left or else right, where
    // it fits in the area; where neither side has room, to the roomier one,
    // as far from the pointer as the area allows.
    if (bounds.contains (screenPos))
    {
        const auto left = bounds.withX (screenPos.x - 14 - bounds.getWidth());
        const auto right = bounds.withX (screenPos.x + 14);
        if (left.getX() >= parentArea.getX())
            bounds = left;
        else if (right.getRight() <= parentArea.getRight())
            bounds = right;
        else
            bounds = (screenPos.x - parentArea.getX() > parentArea.getRight() - screenPos.x ? left : right)
                         .constrainedWithin (parentArea);
    }
    return bounds;
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const float s = lookAndFeelScale;
    g.setColour (juce::Colour (0xf21b1c21));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
    g.setColour (whiteAlpha (0x1a));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f), 5.0f, 1.0f);

    // Text inset by the same 12 and 8 scaled pixels that getTooltipBounds padded for.
    layoutTooltip (text).draw (g, { 12.0f * s, 8.0f * s, juce::jmax (0.0f, (float) width - 24.0f * s),
                                    juce::jmax (0.0f, (float) height - 16.0f * s) });
}

} // namespace tlwk::ui
