#include "EditorCheck.h"
#include "HostSession.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <iostream>

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
 #include <X11/extensions/XTest.h>
 #include "x11/XInput.h"
 // X names its key event types like the framework's key class.
 static constexpr int xKeyPressEvent = KeyPress;
 #undef KeyPress
#endif

namespace
{
    // Counts the change gestures the plug-in reports through the host's
    // view of its parameters (its begin and end edit calls).
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        explicit GestureCounter (juce::AudioPluginInstance& p) : plugin (p)
        {
            for (auto* param : plugin.getParameters())
                param->addListener (this);
        }
        ~GestureCounter() override
        {
            for (auto* param : plugin.getParameters())
                param->removeListener (this);
        }
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }

        juce::AudioPluginInstance& plugin;
        int begun = 0, ended = 0;
    };

    int failures = 0;

    void check (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "ok   " : "FAIL ") << what << "\n";
        failures += ok ? 0 : 1;
    }

    void playSignal (HostSession& s, int blocks)
    {
        const int n = s.getNumChannels();
        juce::AudioBuffer<float> buffer (n, 512);
        static double phase = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const float v = 0.5f * (float) std::sin (phase);
                phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
                for (int c = 0; c < n; ++c)
                    buffer.setSample (c, i, v);
            }
            s.process (buffer);
        }
    }

    int brightest (const juce::Image& img, juce::Rectangle<int> r)
    {
        int best = 0;
        r = r.getIntersection (img.getBounds());
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto c = img.getPixelAt (x, y);
                best = juce::jmax (best, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
            }
        return best;
    }

    float valueOf (HostSession& s, const char* id)
    {
        auto* p = s.findParameter (id);
        return p != nullptr ? p->getValue() : -1.0f;
    }

    bool save (const juce::Image& img, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (img, out);
    }

#if JUCE_LINUX
    /** Another application's top-level window, on an X connection of its
        own: it takes the X focus the way a window manager hands it over on a
        click (XSetInputFocus), and counts the key presses that reach it. */
    class OtherApplication
    {
    public:
        explicit OtherApplication (juce::Rectangle<int> area) : display (XOpenDisplay (nullptr))
        {
            if (display == nullptr)
                return;
            const int screen = DefaultScreen (display);
            window = XCreateSimpleWindow (display, RootWindow (display, screen), area.getX(), area.getY(),
                                          (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), 0,
                                          BlackPixel (display, screen), WhitePixel (display, screen));
            XSelectInput (display, window, KeyPressMask | StructureNotifyMask);
            XMapWindow (display, window);
            // The focus can only go to a window that is on screen.
            XEvent e;
            do
                XWindowEvent (display, window, StructureNotifyMask, &e);
            while (e.type != MapNotify);
        }

        ~OtherApplication()
        {
            if (display == nullptr)
                return;
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }

        OtherApplication (const OtherApplication&) = delete;
        OtherApplication& operator= (const OtherApplication&) = delete;

        bool isOpen() const { return display != nullptr; }

        void takeFocus()
        {
            XSetInputFocus (display, window, RevertToParent, CurrentTime);
            XSync (display, False);
        }

        bool hasFocus()
        {
            Window focused = 0;
            int revert = 0;
            XGetInputFocus (display, &focused, &revert);
            return focused == window;
        }

        /** The key presses that arrived since the last call. */
        int takeKeyPresses()
        {
            XSync (display, False);
            int n = 0;
            XEvent e;
            while (XCheckTypedWindowEvent (display, window, xKeyPressEvent, &e))
                ++n;
            return n;
        }

    private:
        Display* const display;
        Window window = 0;
    };
#endif
}

int editorCheck (const juce::String& bundle, const juce::File& shots)
{
#if JUCE_LINUX
    HostSession* current = nullptr;
    qrvx11::XInput x ([&current] (int ms)
    {
        if (current != nullptr)
            current->pumpMessages (ms);
    });
    if (! x.isOpen())
    {
        std::cout << "SKIP no X display\n";
        return 0;
    }

    juce::String error;
    auto session = HostSession::load (bundle, 48000.0, 512, error);
    if (session == nullptr)
    {
        std::cerr << "error: " << error << "\n";
        return 2;
    }
    session->prepare (48000.0, 512);
    current = session.get();
    auto gestures = std::make_unique<GestureCounter> (session->plugin());

    std::unique_ptr<juce::AudioProcessorEditor> editor (session->plugin().createEditorIfNeeded());
    check (editor != nullptr, "the plug-in opens an editor");
    if (editor == nullptr)
        return 1;

    // The host's own window holds the editor, as a DAW's does: the plug-in's
    // view is taken away before the window that holds it goes.
    struct HostWindow : juce::Component, juce::ComponentListener
    {
        explicit HostWindow (juce::Component& c) : content (c)
        {
            setOpaque (true);
            setWantsKeyboardFocus (true);
            addAndMakeVisible (content);
            content.addComponentListener (this);
            setSize (content.getWidth(), content.getHeight());
        }
        ~HostWindow() override { release(); }
        /** Stops following the view: call before the view goes. */
        void release()
        {
            if (! released)
                content.removeComponentListener (this);
            released = true;
        }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        // The host's own shortcuts: what reaches them.
        bool keyPressed (const juce::KeyPress& key) override
        {
            keys.add (key);
            return true;
        }
        juce::Array<juce::KeyPress> keys;
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized)
                setSize (content.getWidth(), content.getHeight());
        }
        juce::Component& content;
        bool released = false;
    };
    auto window = std::make_unique<HostWindow> (*editor);
    window->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window->setTopLeftPosition (0, 0);
    window->setVisible (true);
    window->grabKeyboardFocus();
    session->pumpMessages (1500);

    const auto size = editor->getBounds();
    std::cout << "editor size " << size.getWidth() << " x " << size.getHeight() << "\n";
    check (size.getWidth() == 712 && size.getHeight() == 560, "the window opens at 712 x 560 (scale 1.0)");

    auto origin = editor->getScreenPosition();
    auto at = [&] (int bx, int by) { return origin + juce::Point<int> (bx, by); };
    auto click = [&] (juce::Point<int> p)
    {
        x.click (p);
        session->pumpMessages (200);
    };

    // Until the user clicks into it, the plug-in's window leaves the keys to
    // the host: the framework cannot hand back a key its window took but did
    // not use.
    const float bypassAtOpen = valueOf (*session, "Bypass");
    x.key (XK_space);
    x.ctrl (XK_b);
    session->pumpMessages (100);
    check (window->keys.size() == 2, "keys reach the host while the plug-in's window was not clicked");
    check (valueOf (*session, "Bypass") == bypassAtOpen, "the window takes no shortcut before it is clicked");

    // Signal through the plug-in: the meters and readouts move.
    for (int i = 0; i < 20; ++i)
    {
        playSignal (*session, 4);
        session->pumpMessages (40);
    }
    auto shot = x.grab ({ origin.x, origin.y, size.getWidth(), size.getHeight() });
    check (shot.isValid(), "screen read back");
    if (! shot.isValid())
        return 1;
    save (shot, shots.getChildFile ("editor-scale-1.0.png"));

    // Probes at known layout positions (body coordinates equal window
    // coordinates at scale 1.0, less the 0.99999 factor).
    const int header = brightest (shot, { 300, 42, 100, 3 });
    const int below = brightest (shot, { 300, 52, 100, 3 });
    check (header < below + 4, "the header band is darker than the face below it");
    check (brightest (shot, { 206, 446, 300, 26 }) > 170, "the title is drawn in its area");
    check (brightest (shot, { 64, 130, 32, 290 }) > 120, "the input meter shows the signal");
    check (brightest (shot, { 616, 130, 32, 290 }) > 120, "the output meter shows the signal");
    check (brightest (shot, { 281, 378, 150, 50 }) > 150, "the amount box shows the amount");
    check (brightest (shot, { 140, 12, 340, 22 }) > 150, "the preset field shows its name");
    check (brightest (shot, { 20, 80, 8, 20 }) < 60, "nothing drawn at an empty spot left of the readout");

    // Clicks through the main actions.
    const float bypass = valueOf (*session, "Bypass");
    click (at (27, 23));
    check (valueOf (*session, "Bypass") != bypass, "the bypass button toggles Bypass");
    session->pumpMessages (400);
    auto bypassed = x.grab ({ origin.x, origin.y, size.getWidth(), size.getHeight() });
    save (bypassed, shots.getChildFile ("editor-bypassed.png"));
    click (at (27, 23));
    check (valueOf (*session, "Bypass") == bypass, "a second click turns it back");

    const float clip = valueOf (*session, "Clip");
    click (at (363 + 40, 519));
    check (valueOf (*session, "Clip") != clip, "the Clip LED body toggles Clip");

    const float link = valueOf (*session, "Link");
    click (at (95, 23));
    check (valueOf (*session, "Link") != link, "the link button toggles Link");

    click (at (648, 23)); // undo: Link back
    check (valueOf (*session, "Link") == link, "undo takes the last toggle back");

    click (at (363 + 118, 519)); // the Clip LED's arrow: the clip panel
    session->pumpMessages (300);
    auto panel = x.grab ({ origin.x, origin.y, size.getWidth(), size.getHeight() });
    save (panel, shots.getChildFile ("editor-clip-panel.png"));
    check (valueOf (*session, "Clip") != clip, "the arrow does not toggle Clip");
    click (at (363 + 118, 519));

    // The A/B switch: B lights up.
    const int bBefore = brightest (x.grab ({ origin.x + 560, origin.y + 12, 28, 20 }), { 0, 0, 28, 20 });
    click (at (574, 23));
    const int bAfter = brightest (x.grab ({ origin.x + 560, origin.y + 12, 28, 20 }), { 0, 0, 28, 20 });
    check (bAfter > bBefore + 20, "the A/B switch shows B after a click");
    click (at (574, 23));

    // The preset field's right end with an empty presets folder: the toast.
    const int toastBefore = brightest (x.grab ({ origin.x + 200, origin.y + 452, 312, 32 }), { 0, 0, 312, 32 });
    click (at (486, 23));
    const int toastAfter = brightest (x.grab ({ origin.x + 200, origin.y + 452, 312, 32 }), { 0, 0, 312, 32 });
    save (x.grab ({ origin.x, origin.y, size.getWidth(), size.getHeight() }), shots.getChildFile ("editor-toast.png"));
    check (toastAfter > toastBefore + 20 || toastAfter > 200, "stepping with no presets shows the toast");
    session->pumpMessages (1600);

    click (at (61, 23)); // settings
    session->pumpMessages (300);
    save (x.grab ({ origin.x, origin.y, size.getWidth(), size.getHeight() }), shots.getChildFile ("editor-settings.png"));
    click (at (61, 23));
    click (at (5, 300)); // somewhere neutral
    session->pumpMessages (300);

    // Keyboard focus after the first click: the window's shortcuts work, and
    // Return, with no focused control to press, switches nothing.
    const float bypass0 = valueOf (*session, "Bypass");
    x.key (XK_Return);
    check (valueOf (*session, "Bypass") == bypass0, "Return after a click into the window switches nothing");
    x.ctrl (XK_b);
    check (valueOf (*session, "Bypass") != bypass0, "Ctrl+B after a click into the window switches Bypass");
    x.ctrl (XK_b);

    const juce::Point<int> inputDial (80, 472), inputBox (80, 519), amountDial (356, 230);
    click (at (inputDial.x, inputDial.y));
    x.key (XK_Return);
    check (valueOf (*session, "Bypass") == bypass0, "Return after a click on a knob switches nothing");
    x.ctrl (XK_b);
    check (valueOf (*session, "Bypass") != bypass0, "Ctrl+B after a click on a knob switches Bypass");
    x.ctrl (XK_b);

    // A typed value, committed with Return: the window has the keys again.
    x.doubleClick (at (inputBox.x, inputBox.y));
    session->pumpMessages (200);
    x.key (XK_3);
    x.key (XK_Return);
    session->pumpMessages (100);
    check (std::abs (valueOf (*session, "InputGain") - (3.0f + 42.0f) / 84.0f) < 1.0e-4f,
           "a value typed into the input gain's box is applied");
    x.ctrl (XK_b);
    check (valueOf (*session, "Bypass") != bypass0, "Ctrl+B right after a typed value switches Bypass");
    x.ctrl (XK_b);

    // Another application takes the focus (as a window manager gives it on a
    // click there): the plug-in leaves the keys with it, whether or not a
    // value was being typed into the amount box when the focus went.
    const juce::Point<int> amountBox (356, 403);
    {
        struct Case
        {
            const char* when;
            bool openBox;
            KeySym typed; // 0: nothing typed
        };
        const Case cases[] = {
            { "with \"5\" typed into the amount box", true, XK_5 },
            { "with the amount box open, nothing typed", true, 0 },
            { "after a plain click into the window", false, 0 },
        };
        for (const auto& c : cases)
        {
            click (at (5, 300));
            const float amountBefore = valueOf (*session, "quorvane");
            if (c.openBox)
            {
                x.doubleClick (at (amountBox.x, amountBox.y));
                session->pumpMessages (200);
            }
            if (c.typed != 0)
                x.key (c.typed);

            OtherApplication other ({ 1300, 40, 200, 120 });
            check (other.isOpen(), "a second X connection for another application's window");
            if (! other.isOpen())
                break;
            other.takeFocus();
            session->pumpMessages (1000);
            check (other.hasFocus(), juce::String ("one second later the other window still has the X focus, ") + c.when);
            other.takeKeyPresses();
            const int hostKeys = window->keys.size();
            x.key (XK_space);
            session->pumpMessages (100);
            const int reached = other.takeKeyPresses();
            check (reached == 1 && window->keys.size() == hostKeys,
                   juce::String ("a space bar pressed next reaches the other window, ") + c.when + " ("
                       + juce::String (reached) + " key presses there)");
            if (c.typed != 0)
                check (std::abs (valueOf (*session, "quorvane") - 0.05f) < 1.0e-4f,
                       "the value typed before the focus went is applied (5%)");
            else
                check (valueOf (*session, "quorvane") == amountBefore, juce::String ("the amount is unchanged, ") + c.when);
        }
        click (at (5, 300)); // the window has the keys again
    }

    // Return in the amount box and Ctrl+B straight after it: the window has
    // the keys again in time for the shortcut.
    x.doubleClick (at (amountBox.x, amountBox.y));
    session->pumpMessages (200);
    x.key (XK_7);
    x.key (XK_Return);
    x.ctrl (XK_b);
    check (std::abs (valueOf (*session, "quorvane") - 0.07f) < 1.0e-4f, "Return applies the typed amount (7%)");
    check (valueOf (*session, "Bypass") != bypass0, "Ctrl+B at once after Return in the amount box switches Bypass");
    x.ctrl (XK_b);
    session->pumpMessages (100);
    check (valueOf (*session, "Bypass") == bypass0, "a second Ctrl+B switches it back");

    // Tab stays inside an open panel: Return then presses nothing it covers.
    click (at (363 + 118, 519)); // the clip panel
    x.key (XK_Tab);
    x.key (XK_Return);
    check (valueOf (*session, "Bypass") == bypass0, "Tab and Return in the clip panel press nothing behind it");
    x.key (XK_Escape);
    session->pumpMessages (200);

    const auto dimSpot = juce::Rectangle<int> (origin.x + 20, origin.y + 290, 12, 12);
    const int plainSpot = brightest (x.grab (dimSpot), { 0, 0, 12, 12 });
    click (at (61, 23)); // the settings sheet
    x.key (XK_Tab);
    x.key (XK_Tab);
    x.key (XK_Return);
    session->pumpMessages (200);
    const int sheetSpot = brightest (x.grab (dimSpot), { 0, 0, 12, 12 });
    check (valueOf (*session, "Bypass") == bypass0 && sheetSpot < plainSpot,
           "Tab and Return in the settings sheet press nothing behind it");
    x.key (XK_Escape);
    session->pumpMessages (200);
    check (brightest (x.grab (dimSpot), { 0, 0, 12, 12 }) >= plainSpot - 2, "Escape closes the settings sheet");
    x.ctrl (XK_b);
    check (valueOf (*session, "Bypass") != bypass0, "Ctrl+B after closing the sheet switches Bypass");
    x.ctrl (XK_b);

    // The gain link and undo: four wheel notches on the input gain move the
    // output the opposite way; undo takes both back, redo brings both again.
    // One notch is 50/256 of a wheel unit, the dial moves 0.15 of its range
    // (84 dB) per unit.
    const float notchesDb = 4.0f * 0.15f * (50.0f / 256.0f) * 84.0f;
    auto db = [&] (const char* id) { return valueOf (*session, id) * 84.0f - 42.0f; };
    click (at (95, 23)); // Link on
    const float in0 = db ("InputGain"), out0 = db ("OutputGain");
    x.wheel (at (inputDial.x, inputDial.y), 4);
    const float in1 = db ("InputGain"), out1 = db ("OutputGain");
    check (std::abs (in1 - (in0 + notchesDb)) < 0.02f && std::abs (out1 - (out0 - notchesDb)) < 0.02f,
           "four notches on the linked input gain: input +" + juce::String (in1 - in0, 2) + " dB, output "
               + juce::String (out1 - out0, 2) + " dB (expected +/-" + juce::String (notchesDb, 2) + ")");
    x.ctrl (XK_z);
    check (std::abs (db ("InputGain") - in0) < 0.01f && std::abs (db ("OutputGain") - out0) < 0.01f,
           "undo returns both linked gains (" + juce::String (db ("InputGain"), 2) + ", "
               + juce::String (db ("OutputGain"), 2) + ")");
    x.ctrl (XK_y);
    check (std::abs (db ("InputGain") - in1) < 0.01f && std::abs (db ("OutputGain") - out1) < 0.01f,
           "redo brings both linked gains back (" + juce::String (db ("InputGain"), 2) + ", "
               + juce::String (db ("OutputGain"), 2) + ")");
    click (at (95, 23)); // Link off

    // The largest scale: the host resizes the window.
    const int bigW = 1424, bigH = 1120;
    editor->setSize (bigW, bigH);
    session->pumpMessages (1200);
    for (int i = 0; i < 10; ++i)
    {
        playSignal (*session, 4);
        session->pumpMessages (40);
    }
    const auto big = editor->getBounds();
    std::cout << "editor size after the host's resize " << big.getWidth() << " x " << big.getHeight() << "\n";
    origin = editor->getScreenPosition();
    auto large = x.grab ({ origin.x, origin.y, big.getWidth(), big.getHeight() });
    save (large, shots.getChildFile ("editor-scale-2.0.png"));
    if (big.getWidth() == bigW)
    {
        check (brightest (large, { 412, 892, 600, 52 }) > 170, "at scale 2 the title sits at twice its position");
        check (brightest (large, { 128, 260, 64, 560 }) > 120, "at scale 2 the input meter shows the signal");
        check (brightest (large, { 1300, 1060, 120, 56 }) > 40, "at scale 2 the output knob's caption is not cut off");
    }
    else
    {
        check (false, "the host's resize to scale 2 took effect");
    }

    // The window closes while the amount knob is held down and dragged: the
    // plug-in ends the change gesture it began.
    origin = editor->getScreenPosition();
    const float s2 = (float) big.getWidth() / 712.0f;
    const auto heldAt = origin + (amountDial.toFloat() * s2).roundToInt();
    x.dragBy (heldAt, { 0, -30 }, 3, false);
    check (gestures->begun > gestures->ended, "a held drag on the amount knob has begun a change gesture");

    std::cerr << "closing the editor\n";
    // As a DAW does: stop following the view, take it out of the window and
    // tell the plug-in instance its editor goes before deleting it.
    window->release();
    window->removeChildComponent (editor.get());
    session->plugin().editorBeingDeleted (editor.get());
    editor.reset();
    session->pumpMessages (200);
    window->removeFromDesktop();
    window.reset();
    session->pumpMessages (200);
    x.button (1, false);
    session->pumpMessages (100);
    check (gestures->begun == gestures->ended, "after the window closed mid-drag every change gesture has ended ("
                                                  + juce::String (gestures->begun) + " begun, "
                                                  + juce::String (gestures->ended) + " ended)");
    std::cout << (failures == 0 ? "editor check: OK\n" : "editor check: FAILED\n") << std::flush;
    std::cerr << "unloading the plug-in\n";
    gestures.reset();
    session.reset();
    std::cerr << "unloaded\n";
    return failures == 0 ? 0 : 1;
#else
    juce::ignoreUnused (bundle, shots);
    std::cout << "SKIP not on X11\n";
    return 0;
#endif
}
