/*
 * Shows a settings overlay: it dims everything beneath it and draws a centred panel of rows. Each
 * row has a caption, an optional lock icon on the left and a control on the right. The add methods
 * create a row through `makeRow`, attach a control and store a `refreshControl` closure that
 * re-reads the value through the caller's read function; `refresh` runs these closures. A row's
 * lock state is a boolean in the settings under "lock." plus its key. An About page replaces the
 * rows when shown. `showAboutPage` switches between the pages, and `resized`, `paint` and
 * `contentHeight` branch on `aboutPageShown`. The close button, Escape and a press outside the
 * panel all end in `hideSheet`.
 */
#include "SettingsSheet.h"

#include "Icons.h"
#include "LookAndFeel.h"
#include "Segmented.h"

namespace tlwk::ui
{

namespace
{
    // Escape combined with Shift, Ctrl or Alt is not treated as a close request, and `keyPressed`
    // reports it unhandled.
    bool isPlainEscape (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
               && ! mods.isAltDown();
    }

    // Appended to a row's tooltip only when the row has a lock key.
    const char* const lockTooltip = "Lock icon: save and recall this setting with presets.";
}

//==============================================================================
SettingsSheet::Row::Row (SettingsSheet& o, juce::String l, juce::String k)
    : owner (&o), label (std::move (l)), lockKey (std::move (k))
{
}

void SettingsSheet::Row::setControl (std::unique_ptr<juce::Component> newControl)
{
    control = std::move (newControl);
    addAndMakeVisible (*control);

    // A `std::function` is used so the lambda can call itself. It copies the row's tooltip onto
    // every tooltip client within the control, so hovering the control shows the same text as the
    // caption. `makeRow` sets the tooltip before any control is attached.
    std::function<void (juce::Component&)> share = [&] (juce::Component& c)
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
            client->setTooltip (getTooltip());
        for (auto* child : c.getChildren())
            share (*child);
    };
    share (*control);
}

void SettingsSheet::Row::mouseMove (const juce::MouseEvent& e)
{
    // `lockZone` is the left strip of the row; hover is tracked only to brighten the lock icon.
    const bool over = e.position.x < (float) lockZone;
    if (over != lockHover)
    {
        lockHover = over;
        repaint();
    }
}

void SettingsSheet::Row::mouseExit (const juce::MouseEvent&)
{
    lockHover = false;
    repaint();
}

void SettingsSheet::Row::mouseDown (const juce::MouseEvent& e)
{
    // Rows without a lock key, such as the About row, ignore presses here. Otherwise the stored
    // flag is flipped from its current value.
    if (e.position.x < (float) lockZone && lockKey.isNotEmpty())
    {
        owner->settings.setValue ("lock." + lockKey, ! owner->isLocked (lockKey));
        repaint();
    }
}

void SettingsSheet::Row::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto lz = juce::jmin (w, (float) lockZone);
    // `s` is the separator thickness: 1 px, or less on rows shorter than that.
    const auto s = juce::jmin (h, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 11));
    g.fillRect (juce::Rectangle<float> (8.0f, h - s, juce::jmax (w - 16.0f, 0.0f), s));

    if (lockKey.isNotEmpty())
    {
        const bool locked = owner->isLocked (lockKey);
        if (locked)
            g.setGradientFill (juce::ColourGradient (colour (Palette::accent), 0.0f, h - s,
                                                     colour (Palette::accent2), lz, 0.0f, false));
        else
            g.setColour (colour (lockHover ? Palette::textMid : Palette::textDim));
        // A locked icon is filled with the accent gradient running diagonally across the lock
        // zone.
        drawIcon (g, locked ? 11 : 12, { (lz - 16.0f) / 2.0f, (h - s - 16.0f) / 2.0f, 16.0f, 16.0f }, 1.5f);
    }

    g.setColour (colour (Palette::text));
    g.setFont (uiFont (14.0f, false));
    // The caption always starts 4 px right of the lock zone, so captions line up whether or not a
    // row has a lock.
    g.drawText (label, juce::Rectangle<float> (lz + 4.0f, 0.0f, juce::jmax (w - lz - 4.0f, 0.0f), h - s),
                juce::Justification::centredLeft, true);
}

void SettingsSheet::Row::resized()
{
    if (control == nullptr)
        return;
    const auto w = getWidth();
    const auto h = getHeight();
    // The control is at most 28 px tall and keeps at least 6 px above and below: at h = 46, ch =
    // 28 and it sits at y = 9.
    const auto ch = juce::jmin (h - 12, 28);
    const auto m = juce::jmin (w, controlWidth);
    // The control keeps its full width with its right edge 8 px in from the row's edge: at w = 464
    // a 74 px toggle starts at x = 382. On a row narrower than the control, the offset pushes it
    // left so it overhangs both ends.
    control->setBounds (w - m - 8 + (m - controlWidth) / 2, (h - ch) / 2, controlWidth, ch);
}

//==============================================================================
SettingsSheet::Stepper::Stepper (std::function<juce::String()> text, std::function<void (int)> stepBy)
    : getText (std::move (text)), step (std::move (stepBy))
{
    // A step may change what `getText` returns, so the stepper repaints after each step. An empty
    // step only repaints.
    smallerButton.onClick = [this] { if (step) step (-1); repaint(); };
    largerButton.onClick = [this] { if (step) step (+1); repaint(); };
    addAndMakeVisible (smallerButton);
    addAndMakeVisible (largerButton);
}

void SettingsSheet::Stepper::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto a = juce::jmin (w, 28);
    // Each button is up to 28 px wide. The right one gets only what the left leaves, so the two
    // never overlap on a narrow stepper.
    const auto b = juce::jmin (w - a, 28);
    smallerButton.setBounds (0, 0, a, h);
    largerButton.setBounds (w - b, 0, b, h);
}

void SettingsSheet::Stepper::paint (juce::Graphics& g)
{
    // The value box sits 32 px in from each end, which leaves a 4 px gap beside each 28 px button.
    const juce::Rectangle<float> area (32.0f, 0.0f, juce::jmax ((float) getWidth() - 64.0f, 0.0f), (float) getHeight());
    drawField (g, area, 4.0f, colour (0xff0c0d0f));
    g.setColour (colour (Palette::text));
    g.setFont (uiFont (13.0f, true));
    g.drawText (getText ? getText() : juce::String(), area, juce::Justification::centred, true);
}

void SettingsSheet::TextChip::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto area = getLocalBounds().toFloat();
    drawField (g, area, 4.0f, colour (down ? 0xff15161a : 0xff0c0d0f));
    g.setColour (colour (over ? Palette::text : Palette::textMid));
    g.setFont (uiFont (13.0f, true));
    g.drawText (getButtonText(), area, juce::Justification::centred, true);
}

//==============================================================================
SettingsSheet::SettingsSheet (tlwk::AppSettings& s) : settings (s)
{
    // The sheet takes the keys so that `keyPressed` sees Tab and Escape.
    setWantsKeyboardFocus (true);

    closeButton.onClick = [this] { hideSheet(); };
    backButton.onClick = [this] { showAboutPage (false); };
    addAndMakeVisible (closeButton);
    // Added hidden; only `showAboutPage` shows it.
    addChildComponent (backButton);

    // Pointer-only, as every button of the window: the sheet keeps the keys.
    websiteLink.setWantsKeyboardFocus (false);
    websiteLink.setFont (uiFont (14.0f, true), false, juce::Justification::centredLeft);
    websiteLink.setColour (juce::HyperlinkButton::textColourId, colour (Palette::text));
    addChildComponent (websiteLink);
}

SettingsSheet::~SettingsSheet() = default;

bool SettingsSheet::isLocked (const juce::String& key) const
{
    // A missing flag reads as false, so every setting starts unlocked.
    return settings.properties.getBoolValue ("lock." + key, false);
}

SettingsSheet::Row& SettingsSheet::makeRow (const juce::String& caption, const juce::String& lockKey,
                                            const juce::String& tooltip)
{
    auto* row = rows.add (new Row (*this, caption, lockKey));
    if (tooltip.isNotEmpty())
        row->setTooltip (lockKey.isNotEmpty() ? tooltip + "\n" + lockTooltip : tooltip);
    addAndMakeVisible (row);
    return *row;
}

SettingsSheet::Row& SettingsSheet::addToggle (const juce::String& caption, const juce::String& lockKey,
                                              std::function<bool()> read, std::function<void (bool)> change,
                                              const juce::String& tooltip)
{
    auto& row = makeRow (caption, lockKey, tooltip);
    // The text and state come from `read()` at creation. `refreshLed` keeps a raw pointer, which
    // stays valid while the row owns the control.
    auto button = std::make_unique<LedButton> (read() ? "On" : "Off");
    auto* led = button.get();
    led->setToggleState (read(), juce::dontSendNotification);

    auto refreshLed = [led, read]
    {
        const bool on = read();
        led->setToggleState (on, juce::dontSendNotification);
        led->setButtonText (on ? "On" : "Off");
    };
    led->onClick = [read, change, refreshLed]
    {
        // The new value is taken from `read()`, not from the button's state, so the stored setting
        // decides. `refreshLed` then brings the LED and its text in line with it.
        change (! read());
        refreshLed();
    };
    row.refreshControl = refreshLed;
    row.controlWidth = 74;
    row.setControl (std::move (button));
    // Lays out the new control at once; the sheet's `resized` then lets the panel grow, since
    // `contentHeight` counts rows.
    row.resized();
    resized();
    return row;
}

SettingsSheet::Row& SettingsSheet::addStepper (const juce::String& caption, const juce::String& lockKey,
                                               std::function<juce::String()> text, std::function<void (int)> step,
                                               const juce::String& tooltip)
{
    auto& row = makeRow (caption, lockKey, tooltip);
    auto stepper = std::make_unique<Stepper> (std::move (text), std::move (step));
    auto* raw = stepper.get();
    // The stepper fetches its text while painting, so a repaint is all a refresh needs.
    row.refreshControl = [raw] { raw->repaint(); };
    row.controlWidth = 132;
    row.setControl (std::move (stepper));
    row.resized();
    resized();
    return row;
}

SettingsSheet::Row& SettingsSheet::addSegmented (const juce::String& caption, const juce::String& lockKey,
                                                 const juce::StringArray& choices, std::function<int()> read,
                                                 std::function<void (int)> change, const juce::String& tooltip)
{
    auto& row = makeRow (caption, lockKey, tooltip);
    auto segmented = std::make_unique<Segmented> (choices);
    auto* raw = segmented.get();
    // The control is not bound to a parameter: the caller's `change` function receives each click,
    // and the refresh repaints only when the read index differs.
    raw->selectedIndex = read();
    raw->onChange = [change] (int index) { change (index); };
    row.refreshControl = [raw, read]
    {
        const auto index = read();
        if (index != raw->selectedIndex)
        {
            raw->selectedIndex = index;
            raw->repaint();
        }
    };
    row.controlWidth = 230;
    row.setControl (std::move (segmented));
    row.resized();
    resized();
    return row;
}

void SettingsSheet::setAbout (AboutInfo info)
{
    aboutInfo = std::move (info);

    // An empty lock key gives this row no lock icon and makes it ignore presses on the lock zone.
    // It takes its place among the rows in the order of the calls.
    auto& row = makeRow (aboutInfo.name + " " + aboutInfo.version, {}, "Credits, website and trademarks");
    auto chip = std::make_unique<TextChip> ("About");
    chip->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    chip->onClick = [this] { showAboutPage (true); };
    row.controlWidth = 84;
    row.setControl (std::move (chip));
    row.resized();

    websiteLink.setButtonText (aboutInfo.websiteText);
    websiteLink.setAddress (aboutInfo.websiteAddress);
    websiteLink.setTooltip (aboutInfo.websiteAddress);
    resized();
}

void SettingsSheet::showAboutPage (bool about)
{
    aboutPageShown = about;
    for (auto* row : rows)
        row->setVisible (! about);
    backButton.setVisible (about);
    // The link is shown only on the About page, and only when there is an address to open.
    websiteLink.setVisible (about && aboutInfo.websiteAddress.isNotEmpty());
    resized();
    repaint();
    // Coming back to the settings page retakes the keys so that Escape keeps working. Entering the
    // About page leaves the focus where it is.
    if (! about && isShowing())
        grabKeyboardFocus();
}

void SettingsSheet::refresh()
{
    for (auto* row : rows)
        if (row->refreshControl)
            row->refreshControl();
    repaint();
}

void SettingsSheet::hideSheet()
{
    // Hidden first, so `onClose` already sees the sheet invisible.
    setVisible (false);
    if (onClose)
        onClose();
}

int SettingsSheet::contentHeight() const
{
    // The About total is 185 px of title, name, version and gaps drawn in `paint`, plus 26 px of
    // margin, plus each line: 3 credit and 2 legal lines give 72 + 38 + 211 = 321. The settings
    // page has a 56 px header, 46 px per row and 22 px of margin.
    if (aboutPageShown)
        return 19 * aboutInfo.legalLines.size() + 24 * aboutInfo.creditLines.size() + 211;
    return 46 * rows.size() + 78;
}

void SettingsSheet::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto pw = juce::jmin (W - 40, 520);
    const auto x = (W - pw) / 2;
    // The panel is at most 520 px wide with at least 20 px margins at the sides, and its height is
    // capped at H - 30. It is centred on both axes.
    const auto ph = juce::jmin (H - 30, contentHeight());
    const auto y = (H - ph) / 2;
    panelBounds = { x, y, pw, ph };

    closeButton.setBounds (x + pw - 40, y + 12, 28, 28);
    backButton.setBounds (x + 14, y + 12, 28, 28);
    // The link sits in the 40 px gap `paint` leaves after the credits: 134 px of header and name
    // block, plus 24 px per credit, plus 6.
    websiteLink.setBounds (x + 36, y + 24 * aboutInfo.creditLines.size() + 140, juce::jmin (pw - 72, 260), 28);

    // Rows fill downward from 56 px below the panel top. When the panel is cut short, later rows
    // get less than 46 px and then none at all.
    auto left = juce::jmax (ph - 56, 0);
    auto top = y + 56;
    for (auto* row : rows)
    {
        const auto rh = juce::jmin (left, 46);
        row->setBounds (x + 14, top, juce::jmax (pw - 28, 0), rh);
        left -= rh;
        top += rh;
    }
}

void SettingsSheet::paint (juce::Graphics& g)
{
    // Dims everything under the sheet to about 45% black.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 115));

    drawSheet (g, panelBounds.toFloat(), 9.0f, colour (0xff1b1d22));

    const auto x = panelBounds.getX();
    const auto y = panelBounds.getY();
    const auto pw = panelBounds.getWidth();
    const auto ph = panelBounds.getHeight();
    const auto titleWidth = juce::jmax (pw - 44, 0);

    g.setColour (colour (Palette::text));
    g.setFont (uiFont (16.0f, true));
    if (! aboutPageShown)
    {
        g.drawText ("Settings", juce::Rectangle<int> (x + 22, y, titleWidth, 52), juce::Justification::centredLeft, true);

        auto legendFont = uiFont (9.5f, true);
        legendFont.setExtraKerningFactor (0.09f);
        g.setFont (legendFont);
        g.setColour (colour (Palette::textDim));
        // Shares the title band, right-aligned, and ends 40 px early so it stays clear of the
        // close button.
        g.drawText (juce::String ("Lock = saved with presets").toUpperCase(),
                    juce::Rectangle<int> (x + 22, y, juce::jmax (titleWidth - 40, 0), 52),
                    juce::Justification::centredRight, false);
        return;
    }

    g.drawText ("About", juce::Rectangle<int> (x + 52, y, juce::jmax (titleWidth - 30, 0), 52),
                juce::Justification::centredLeft, true);

    const auto cw = juce::jmax (pw - 72, 0);
    auto rem = juce::jmax (ph - 64, 0);
    auto top = y + 64;
    // Hands out successive strips from the top, each shrunk to what is left, so content past the
    // panel's bottom gets empty areas.
    auto take = [&] (int height)
    {
        const auto t = juce::jmin (rem, height);
        const juce::Rectangle<int> area (x + 36, top, cw, t);
        rem -= t;
        top += t;
        return area;
    };
    auto line = [&] (const juce::String& text, const juce::Font& font, juce::uint32 argb, int height)
    {
        const auto area = take (height);
        g.setFont (font);
        g.setColour (colour (argb));
        g.drawText (text, area, juce::Justification::centredLeft, true);
    };

    line (aboutInfo.name, displayFont (26.0f), Palette::text, 34);
    line ("Version " + aboutInfo.version, uiFont (13.0f, false), Palette::textMid, 22);
    take (14);
    for (const auto& credit : aboutInfo.creditLines)
        line (credit, uiFont (14.0f, false), Palette::text, 24);
    take (40);
    {
        const auto area = take (1);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
        g.fillRect (area);
    }
    take (10);
    for (const auto& legal : aboutInfo.legalLines)
        line (legal, uiFont (12.0f, false), Palette::textDim, 19);
}

void SettingsSheet::mouseDown (const juce::MouseEvent& e)
{
    // Only presses that reach the sheet itself arrive here, since rows and buttons receive their
    // own. A press on the panel background does nothing.
    if (! panelBounds.contains (e.getPosition()))
        hideSheet();
}

bool SettingsSheet::keyPressed (const juce::KeyPress& key)
{
    // Tab stays inside the open sheet: the framework would otherwise move
    // the focus to the controls the sheet covers.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
        return true;
    // Keys other than a plain Escape are reported unhandled.
    if (! isPlainEscape (key))
        return false;
    // Escape on the About page first goes back to the settings page; a second Escape closes the
    // sheet.
    if (aboutPageShown)
        showAboutPage (false);
    else
        hideSheet();
    return true;
}

} // namespace tlwk::ui
