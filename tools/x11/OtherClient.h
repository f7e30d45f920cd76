#pragma once
// Another X client for the real-window checks: a plain top-level window on a
// connection of its own, as another application or a host's frame has. It
// records the key presses the server delivers to it, and can take the X
// focus the way a window manager gives it. Include after <X11/Xlib.h>.

#include <X11/Xutil.h>

#include <functional>
#include <vector>

namespace qrvx11
{

class OtherClient
{
public:
    /** Opens the connection and maps a top-level window at `x, y` of size
        `w x h`; `deliver (ms)` runs the check's own message loop meanwhile. */
    OtherClient (int x, int y, int w, int h, std::function<void (int)> deliver)
        : display (XOpenDisplay (nullptr)), pump (std::move (deliver))
    {
        if (display == nullptr)
            return;
        const int screen = DefaultScreen (display);
        XSetWindowAttributes atts {};
        atts.background_pixel = BlackPixel (display, screen);
        atts.override_redirect = False;
        atts.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
        window = XCreateWindow (display, RootWindow (display, screen), x, y, (unsigned int) w, (unsigned int) h, 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &atts);
        XMapWindow (display, window);
        XSync (display, False);
        mapped = waitFor ([this] { return isViewable(); });
    }

    ~OtherClient()
    {
        if (display == nullptr)
            return;
        if (window != 0)
            XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    OtherClient (const OtherClient&) = delete;
    OtherClient& operator= (const OtherClient&) = delete;

    bool isOpen() const { return display != nullptr && window != 0 && mapped; }

    /** Takes the X focus for this window, as a window manager does when the
        user clicks it, and waits until the server reports it. */
    bool takeFocus()
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
        return waitFor ([this] { return focusWindow() == window; });
    }

    /** The window that holds the X focus now (PointerRoot and None are
        reported as such). */
    Window focusWindow() const
    {
        Window w = 0;
        int revert = 0;
        XGetInputFocus (display, &w, &revert);
        return w;
    }

    /** Reads what the server has delivered so far; returns how many presses
        of `keycode` this window has received since it was created. */
    int pressesOf (KeyCode keycode)
    {
        drain();
        int n = 0;
        for (auto k : pressed)
            n += k == keycode ? 1 : 0;
        return n;
    }

    /** Waits until `done` holds, running the message loop, up to a guard
        that only a broken run reaches. */
    template <typename Predicate>
    bool waitFor (Predicate&& done, int guardMs = 30000)
    {
        for (int waited = 0; ! done(); waited += 5)
        {
            if (waited >= guardMs)
                return false;
            pump (5);
        }
        return true;
    }

    Display* const display;
    Window window = 0;

private:
    bool isViewable() const
    {
        XWindowAttributes a {};
        return XGetWindowAttributes (display, window, &a) != 0 && a.map_state == IsViewable;
    }

    void drain()
    {
        XSync (display, False);
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);
            if (e.type == KeyPress && e.xkey.window == window)
                pressed.push_back (e.xkey.keycode);
        }
    }

    std::function<void (int)> pump;
    bool mapped = false;
    std::vector<unsigned int> pressed;
};

} // namespace qrvx11
