#pragma once
// Real pointer and key events through the X server (XTest) for the
// real-window checks, on a second X connection of the check's own, and
// screen reads. Include after the JUCE headers and <X11/Xlib.h>,
// <X11/Xutil.h>, <X11/extensions/XTest.h>.

#include <X11/keysym.h>

#include <functional>
#include <initializer_list>

#include "x11/ScreenGrab.h"

namespace qrvx11
{

class XInput
{
public:
    /** `deliver (ms)` runs the program's message loop for about that long,
        so the events sent reach its windows before the next step. */
    explicit XInput (std::function<void (int)> deliver)
        : display (XOpenDisplay (nullptr)), pump (std::move (deliver))
    {
    }

    ~XInput()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    XInput (const XInput&) = delete;
    XInput& operator= (const XInput&) = delete;

    bool isOpen() const { return display != nullptr; }

    /** The server offers XTest and a 24-bit screen (the colours the checks
        read back assume it). */
    bool canFakeEvents() const
    {
        int ev = 0, err = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension (display, &ev, &err, &major, &minor)
               && DefaultDepth (display, DefaultScreen (display)) == 24;
    }

    void moveTo (juce::Point<int> p)
    {
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        flush (50);
    }

    /** Button 1 is the left one; X reports a wheel notch as a press and
        release of button 4 (up) or 5 (down). */
    void button (unsigned int which, bool down)
    {
        XTestFakeButtonEvent (display, which, down ? True : False, CurrentTime);
        flush (50);
    }

    void click (juce::Point<int> p)
    {
        moveTo (p);
        button (1, true);
        button (1, false);
    }

    void doubleClick (juce::Point<int> p)
    {
        click (p);
        button (1, true);
        button (1, false);
    }

    /** Presses at `from` and moves by `by` in `steps` equal moves; releases
        unless `release` is false (the button then stays down). */
    void dragBy (juce::Point<int> from, juce::Point<int> by, int steps, bool release = true)
    {
        moveTo (from);
        button (1, true);
        for (int i = 1; i <= steps; ++i)
            moveTo (from + by * i / steps);
        if (release)
            button (1, false);
    }

    void wheel (juce::Point<int> p, int notches)
    {
        moveTo (p);
        const unsigned int which = notches > 0 ? 4 : 5;
        for (int i = 0; i < std::abs (notches); ++i)
        {
            button (which, true);
            button (which, false);
        }
    }

    /** Presses and releases a key with modifier keys held (XK_Control_L,
        XK_Shift_L, ...). */
    void key (KeySym sym, std::initializer_list<KeySym> modifiers = {})
    {
        for (auto m : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, m), True, CurrentTime);
        const auto code = XKeysymToKeycode (display, sym);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        for (auto m : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, m), False, CurrentTime);
        flush (80);
    }

    void ctrl (KeySym sym) { key (sym, { XK_Control_L }); }

    juce::Image grab (juce::Rectangle<int> area) { return grabScreen (display, area); }

    Display* const display;

private:
    void flush (int ms)
    {
        XSync (display, False);
        pump (ms);
    }

    std::function<void (int)> pump;
};

} // namespace qrvx11
