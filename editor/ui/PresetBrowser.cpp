/*
 * Drops a scrolling list of preset files below an anchor rectangle, followed by fixed action rows,
 * and closes itself on a pick, on unmodified Escape, on a press outside, or when focus leaves the
 * window. showBrowser fills the files, actions and current name, places the panel, scrolls the
 * current preset into view and registers outsidePresses as a global mouse listener; closePanel
 * undoes that and detaches from the parent. rowAt, paint and listHeight share one layout: a
 * 30-pixel header, the list of listHeight pixels, an 8-pixel gap, the action rows and an 8-pixel
 * foot.
 */
#include "PresetBrowser.h"

#include "Deadline.h"
#include "LookAndFeel.h"

namespace tlwk::ui
{

PresetBrowser::PresetBrowser()
{
    // Escape and the focus-loss rule only work when the framework lets the
    // browser hold the keyboard focus.
    setWantsKeyboardFocus (true);
    // Stays hidden until showBrowser sizes and places it.
    setVisible (false);
}

PresetBrowser::~PresetBrowser()
{
    // Unregisters the global listener so the desktop keeps no pointer to a member of a destroyed
    // browser.
    if (listeningGlobally)
        juce::Desktop::getInstance().removeGlobalMouseListener (&outsidePresses);
}

int PresetBrowser::listHeight() const
{
    // Subtracts the action rows and the 46 fixed pixels (30 header, 8 gap, 8 foot) from the panel
    // height; never below one row, even when the panel was cut short.
    return juce::jmax (getHeight() - rowHeight * (int) actions.size() - 46, rowHeight);
}

int PresetBrowser::maxScroll() const
{
    // Content height minus visible height, clamped to 0 when every file fits.
    return juce::jmax (rowHeight * files.size() - listHeight(), 0);
}

void PresetBrowser::showBrowser (juce::Component& parent, juce::Rectangle<int> anchor, juce::Array<juce::File> newFiles,
                                 juce::String newCurrentName, std::vector<Action> newActions)
{
    // Reopening while already open just replaces the contents and resets hover and scroll.
    files = std::move (newFiles);
    currentName = std::move (newCurrentName);
    actions = std::move (newActions);
    hoverRow = -1;
    scrollOffset = 0;

    // max(n, 1) keeps room for the "No presets saved yet" row on an empty list; the panel sits 4
    // pixels below the anchor and keeps a 10-pixel margin above the parent's bottom.
    const auto n = files.size();
    const auto a = (int) actions.size();
    // Never a negative size, even when the field sits at the parent's bottom.
    const auto height = juce::jmax (0, juce::jmin ((juce::jmax (n, 1) + a) * rowHeight + 46,
                                                   parent.getHeight() - anchor.getY() - anchor.getHeight() - 10));
    setBounds (anchor.getX(), anchor.getBottom() + 4, anchor.getWidth(), height);

    // Made visible before being added, since grabKeyboardFocus below needs isShowing to be true.
    setVisible (true);
    parent.addChildComponent (this);
    anchorBounds = anchor;

    // Centres the current preset: its row top minus half the list height, plus 14 (the row's LED
    // centre), clamped to the scroll range. If no name matches, scrolling stays at 0.
    const auto lh = listHeight();
    for (int i = 0; i < n; ++i)
        if (nameOf (files.getReference (i)) == currentName)
            scrollOffset = juce::jlimit (0, maxScroll(), rowHeight * i - lh / 2 + 14);

    toFront (true);
    if (isShowing())
        grabKeyboardFocus();
    // The flag keeps a reopen from registering the same listener twice.
    if (! listeningGlobally)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (&outsidePresses);
        listeningGlobally = true;
    }
}

juce::String PresetBrowser::nameOf (const juce::File& file) const
{
    // Uses the optional name mapper when set, otherwise the bare file name.
    return fileToName ? fileToName (file) : file.getFileNameWithoutExtension();
}

void PresetBrowser::closePanel()
{
    if (listeningGlobally)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&outsidePresses);
        listeningGlobally = false;
    }
    setVisible (false);
    // Only detaches; the browser is not deleted here.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

int PresetBrowser::rowAt (int y) const
{
    const auto n = files.size();
    const auto lh = listHeight();
    // Returns a file index for list rows, n + k for action row k, and -1 for the header, gap, foot
    // or the blank space under the last file. Example: with 3 files, the second action row gives
    // 4.
    if (y >= 30 && y < 30 + lh)
    {
        const auto r = (scrollOffset + y - 30) / rowHeight;
        return r < n ? r : -1;
    }
    const auto top = lh + 38;
    if (y >= top && y < top + rowHeight * (int) actions.size())
        return n + (y - top) / rowHeight;
    return -1;
}

void PresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    // Each handler ignores events whose eventComponent is some other component.
    if (e.eventComponent != this)
        return;
    const auto r = rowAt (e.getPosition().y);
    if (r != hoverRow)
    {
        hoverRow = r;
        repaint();
    }
}

void PresetBrowser::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    hoverRow = -1;
    repaint();
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.eventComponent != this)
        return;
    // A positive deltaY (wheel up) lowers the offset, and the result stays within 0..maxScroll.
    scrollOffset = juce::jlimit (0, maxScroll(), scrollOffset - juce::roundToInt (wheel.deltaY * wheelPixelsPerUnit));
    repaint();
}

void PresetBrowser::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    const auto r = rowAt (e.getPosition().y);
    if (r < 0)
        return;

    // The called function may reopen or refill the browser: work on copies.
    const auto pickedFiles = files;
    // Copies are taken before closePanel, because the callback may reopen or refill this browser
    // and overwrite the members.
    const auto pickedActions = actions;
    const auto pick = onPick;
    closePanel();

    if (r >= pickedFiles.size())
    {
        // Action rows are numbered after the files, so r - n is the action's index.
        if (auto& perform = pickedActions[(size_t) (r - pickedFiles.size())].perform)
            perform();
    }
    else if (pick)
    {
        pick (pickedFiles.getReference (r));
    }
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the browser itself are left to mouseUp.
    if (e.eventComponent == this)
        return;
    pressedElsewhere (e);
}

void PresetBrowser::pressedElsewhere (const juce::MouseEvent& e)
{
    if (e.eventComponent == this || ! isVisible())
        return;
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // Presses inside the panel or on the anchor are ignored, so pressing the anchor does not also
    // trigger a close here.
    const auto p = parent->getLocalPoint (e.eventComponent, e.getPosition());
    if (getBounds().contains (p) || anchorBounds.contains (p))
        return;

    // Closing is deferred until the current mouse dispatch ends; the SafePointer drops the call if
    // the browser was deleted meanwhile.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetBrowser> (this)]
                                     {
                                         if (safe != nullptr && safe->isVisible())
                                             safe->closePanel();
                                     });
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only plain Escape closes; other keys return false so they travel on to other components.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        closePanel();
        return true;
    }
    return false;
}

void PresetBrowser::focusLost (FocusChangeType)
{
    // The delay lets a focus change that passes through nothing settle before
    // the browser judges it; never judged sooner.
    callWhenDue (juce::Time::getMillisecondCounter() + (juce::uint32) focusCheckMs,
                 [safe = juce::Component::SafePointer<PresetBrowser> (this)]
    {
        if (safe == nullptr || ! safe->isVisible())
            return;
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused != nullptr)
        {
            // Stays open while focus rests on the browser, on one of its children, or anywhere
            // else in the same top-level window; closes when nothing has focus or another window
            // does.
            if (focused == safe.getComponent() || safe->isParentOf (focused))
                return;
            if (auto* top = safe->getTopLevelComponent(); top != nullptr && top->isParentOf (focused))
                return;
        }
        safe->closePanel();
    });
}

void PresetBrowser::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto wf = (float) w;
    const auto lh = listHeight();
    const auto n = files.size();
    const auto bounds = getLocalBounds();

    // The shadow, fill and hairline outline are drawn first, so rows appear over the panel face.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 153), 18, { 0, 6 }).drawForRectangle (g, bounds);

    g.setColour (colour (0xff16171b));
    g.fillRoundedRectangle (bounds.toFloat(), 7.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (wf - 1.0f, 0.0f), juce::jmax ((float) getHeight() - 1.0f, 0.0f) }, 7.0f, 1.0f);

    {
        auto font = uiFont (10.0f, true);
        font.setExtraKerningFactor (0.09f);
        g.setFont (font);
        g.setColour (colour (0xff6c717b));
        g.drawText (juce::String ("Presets").toUpperCase(), juce::Rectangle<int> (16, 8, w - 32, 18),
                    juce::Justification::centredLeft, false);
    }

    {
        juce::Graphics::ScopedSaveState clip (g);
        // Rows partly scrolled past the list region are cut off here and cannot bleed into the
        // header or the actions.
        g.reduceClipRegion (0, 30, w, lh);

        if (n == 0)
        {
            g.setColour (colour (0xff6c717b));
            g.setFont (uiFont (13.0f, false));
            g.drawText ("No presets saved yet", juce::Rectangle<int> (16, 30, w - 32, rowHeight),
                        juce::Justification::centredLeft, true);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const auto y = 30 + rowHeight * i - scrollOffset;
                // Skips rows lying fully outside the visible list.
                if (y + rowHeight < 30 || y > 30 + lh)
                    continue;
                const auto name = nameOf (files.getReference (i));
                // The current preset gets an LED and a semibold name.
                const bool current = name == currentName;

                if (hoverRow == i)
                {
                    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
                    g.fillRoundedRectangle ({ 6.0f, (float) y, wf - 12.0f, (float) rowHeight }, 4.0f);
                }
                if (current)
                    drawLed (g, { 18.0f, (float) y + 14.0f }, 3.2f, true, false);

                g.setColour (colour (0xffe8e9ec));
                g.setFont (uiFont (13.5f, current));
                g.drawText (name, juce::Rectangle<int> (32, y, juce::jmax (w - 38, 0), rowHeight),
                            juce::Justification::centredLeft, true);
            }
        }
    }

    // t is the scroll range, and the thumb appears only when the content overflows. It moves along
    // a track 4 pixels inset at each end. Example: lh 200, content 400: thumb 200·192/400 = 96,
    // and at offset 200 it sits at 130, ending at 226 = 30 + 200 − 4.
    if (const auto t = rowHeight * n - lh; t > 0)
    {
        const auto lhf = (float) lh;
        const auto thumbHeight = juce::jmax (lhf * (lhf - 8.0f) / (float) (rowHeight * n), 18.0f);
        const auto thumbY = (float) scrollOffset * (lhf - 8.0f - thumbHeight) / (float) t + 34.0f;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 46));
        g.fillRoundedRectangle ({ wf - 6.0f, thumbY, 2.5f, thumbHeight }, 1.25f);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
    // The separator lies in the 8-pixel gap between the list's bottom (lh + 30) and the first
    // action row (lh + 38).
    g.fillRect (12, lh + 33, w - 24, 1);

    for (size_t k = 0; k < actions.size(); ++k)
    {
        const auto y = lh + 38 + rowHeight * (int) k;
        // Action hover indices follow the files, as rowAt returns them.
        if (hoverRow == n + (int) k)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
            g.fillRoundedRectangle ({ 6.0f, (float) y, wf - 12.0f, (float) rowHeight }, 4.0f);
        }
        g.setColour (colour (0xffa3a8b1));
        g.setFont (uiFont (13.5f, false));
        g.drawText (actions[k].label, juce::Rectangle<int> (32, y, juce::jmax (w - 38, 0), rowHeight),
                    juce::Justification::centredLeft, true);
    }
}

} // namespace tlwk::ui
