#include "EditorCheck.h"
#include "HostSession.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <iostream>

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
 #include <X11/extensions/XTest.h>
 #include "x11/ScreenGrab.h"
#endif

namespace
{
#if JUCE_LINUX
    // A second X connection of our own, for pointer events and screen reads.
    struct XClient
    {
        XClient() : display (XOpenDisplay (nullptr)) {}
        ~XClient() { if (display != nullptr) XCloseDisplay (display); }

        void click (juce::Point<int> p, HostSession& s)
        {
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            XSync (display, False);
            s.pumpMessages (80);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XSync (display, False);
            s.pumpMessages (80);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
            s.pumpMessages (250);
        }

        juce::Image grab (juce::Rectangle<int> area) { return qrvx11::grabScreen (display, area); }

        Display* display;
    };
#endif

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
}

int editorCheck (const juce::String& bundle, const juce::File& shots)
{
#if JUCE_LINUX
    XClient x;
    if (x.display == nullptr)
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
    session->pumpMessages (1500);

    const auto size = editor->getBounds();
    std::cout << "editor size " << size.getWidth() << " x " << size.getHeight() << "\n";
    check (size.getWidth() == 712 && size.getHeight() == 560, "the window opens at 712 x 560 (scale 1.0)");

    auto origin = editor->getScreenPosition();
    auto at = [&] (int bx, int by) { return origin + juce::Point<int> (bx, by); };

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
    x.click (at (27, 23), *session);
    check (valueOf (*session, "Bypass") != bypass, "the bypass button toggles Bypass");
    session->pumpMessages (400);
    auto bypassed = x.grab ({ origin.x, origin.y, size.getWidth(), size.getHeight() });
    save (bypassed, shots.getChildFile ("editor-bypassed.png"));
    x.click (at (27, 23), *session);
    check (valueOf (*session, "Bypass") == bypass, "a second click turns it back");

    const float clip = valueOf (*session, "Clip");
    x.click (at (363 + 40, 519), *session);
    check (valueOf (*session, "Clip") != clip, "the Clip LED body toggles Clip");

    const float link = valueOf (*session, "Link");
    x.click (at (95, 23), *session);
    check (valueOf (*session, "Link") != link, "the link button toggles Link");

    x.click (at (648, 23), *session); // undo: Link back
    check (valueOf (*session, "Link") == link, "undo takes the last toggle back");

    x.click (at (363 + 118, 519), *session); // the Clip LED's arrow: the clip panel
    session->pumpMessages (300);
    auto panel = x.grab ({ origin.x, origin.y, size.getWidth(), size.getHeight() });
    save (panel, shots.getChildFile ("editor-clip-panel.png"));
    check (valueOf (*session, "Clip") != clip, "the arrow does not toggle Clip");
    x.click (at (363 + 118, 519), *session);

    // The A/B switch: B lights up.
    const int bBefore = brightest (x.grab ({ origin.x + 560, origin.y + 12, 28, 20 }), { 0, 0, 28, 20 });
    x.click (at (574, 23), *session);
    const int bAfter = brightest (x.grab ({ origin.x + 560, origin.y + 12, 28, 20 }), { 0, 0, 28, 20 });
    check (bAfter > bBefore + 20, "the A/B switch shows B after a click");
    x.click (at (574, 23), *session);

    // The preset field's right end with an empty presets folder: the toast.
    const int toastBefore = brightest (x.grab ({ origin.x + 200, origin.y + 452, 312, 32 }), { 0, 0, 312, 32 });
    x.click (at (486, 23), *session);
    const int toastAfter = brightest (x.grab ({ origin.x + 200, origin.y + 452, 312, 32 }), { 0, 0, 312, 32 });
    save (x.grab ({ origin.x, origin.y, size.getWidth(), size.getHeight() }), shots.getChildFile ("editor-toast.png"));
    check (toastAfter > toastBefore + 20 || toastAfter > 200, "stepping with no presets shows the toast");
    session->pumpMessages (1600);

    x.click (at (61, 23), *session); // settings
    session->pumpMessages (300);
    save (x.grab ({ origin.x, origin.y, size.getWidth(), size.getHeight() }), shots.getChildFile ("editor-settings.png"));
    x.click (at (61, 23), *session);
    x.click (at (5, 300), *session); // somewhere neutral
    session->pumpMessages (300);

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

    std::cout << (failures == 0 ? "editor check: OK\n" : "editor check: FAILED\n") << std::flush;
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
    std::cerr << "unloading the plug-in\n";
    session.reset();
    std::cerr << "unloaded\n";
    return failures == 0 ? 0 : 1;
#else
    juce::ignoreUnused (bundle, shots);
    std::cout << "SKIP not on X11\n";
    return 0;
#endif
}
