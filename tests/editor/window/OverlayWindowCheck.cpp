// Real-window checks of the overlays (preset field and browser, clip panel,
// settings sheet): a body-sized desktop window on an X server (CI starts
// Xvfb), real pointer, wheel and key events through XTest, pixels read back
// from the screen and one screenshot per open overlay.

#include <gtest/gtest.h>

#include "ClipPanel.h"
#include "EditorTestSupport.h"
#include "QuorvaneTypefaces.h"
#include "TestMain.h"
#include "ui/Buttons.h"
#include "ui/PresetBrowser.h"
#include "ui/PresetField.h"
#include "ui/SettingsSheet.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "x11/XInput.h"

#include <cstdlib>

using namespace tlwk::ui;
using edtest::pump;

namespace
{

//==============================================================================
/** Stands in for the editor's body: the field in the header, the Clip LED at
    the bottom, and the three overlays wired the way the editor wires them. */
struct Body : juce::Component
{
    Body (juce::AudioProcessorValueTreeState& tree, tlwk::AppSettings& store)
        : clipPanel (tree), sheet (store)
    {
        setLookAndFeel (&lnf);
        setOpaque (true);
        setSize (712, 560);

        field.setBounds (200, 12, 312, 30);
        field.setPresetName ("Warm Tape");
        field.onClick = [this] { toggleBrowser(); };
        field.onPrev = [this] { ++prevSteps; };
        addAndMakeVisible (field);

        clip.hasArrow = true;
        clip.setBounds (363, 504, 128, 30);
        clip.onClick = [this]
        {
            if (clip.arrowPressed)
            {
                clip.arrowOpen = true;
                clipPanel.showAt (clip.getBounds());
            }
        };
        addAndMakeVisible (clip);

        clipPanel.setBounds (getLocalBounds());
        clipPanel.onClose = [this] { clip.arrowOpen = false; clip.repaint(); };
        addChildComponent (clipPanel);

        sheet.setBounds (getLocalBounds());
        sheet.addToggle ("Tooltips", {}, [this] { return tooltips; }, [this] (bool b) { tooltips = b; }, "Show tooltips");
        sheet.addToggle ("Gain match", "AutoGainComp", [this] { return gainMatch; }, [this] (bool b) { gainMatch = b; }, "Gain match");
        sheet.addStepper ("Window size", {}, [this] { return juce::String (scale) + "%"; }, [this] (int d) { scale += 10 * d; }, "Size");
        sheet.addSegmented ("Oversampling", "Oversampling", { "Off", "2x", "4x", "8x", "16x" },
                            [this] { return oversampling; }, [this] (int i) { oversampling = i; }, "Quality");
        sheet.setAbout ({ "Quorvane", "1.0.0", { "Sound design and code: Tellwick" }, "tellwick.example",
                          "https://tellwick.example", { "All trademarks belong to their owners." } });
        addChildComponent (sheet);
    }

    ~Body() override { setLookAndFeel (nullptr); }

    void toggleBrowser()
    {
        if (browser.isVisible())
        {
            browser.closePanel();
            return;
        }
        juce::Array<juce::File> files;
        for (int i = 0; i < numFiles; ++i)
            files.add (juce::File ("/presets/Preset " + juce::String (i).paddedLeft ('0', 2) + ".tlwkqp"));
        browser.showBrowser (*this, field.getBounds(), files, currentName,
                             { { "Save preset...", [] {} }, { "Open preset file...", [] {} }, { "Show presets folder", [] {} } });
    }

    void paint (juce::Graphics& g) override { fillBackground (g, getLocalBounds().toFloat()); }

    LookAndFeel lnf;
    PresetField field;
    LedButton clip { "Clip" };
    PresetBrowser browser;
    ClipPanel clipPanel;
    SettingsSheet sheet;
    int numFiles = 40;
    juce::String currentName { "Preset 03" };
    int prevSteps = 0;
    bool tooltips = true, gainMatch = false;
    int scale = 100, oversampling = 2;
};

/** Another plug-in's window, to take the focus away. */
struct OtherWindow : juce::Component
{
    OtherWindow() { setWantsKeyboardFocus (true); setSize (200, 120); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
};

::testing::AssertionResult near (juce::Colour actual, juce::uint32 expectedRgb, int tolerance)
{
    return edtest::near (actual.withAlpha ((juce::uint8) 255), juce::Colour (expectedRgb).withAlpha ((juce::uint8) 255), tolerance);
}

class OverlayWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        ASSERT_TRUE (x.canFakeEvents()) << "needs XTest and a 24-bit screen";

        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        settings = std::make_unique<tlwk::AppSettings> ("QuorvaneOverlayCheck");
        body = std::make_unique<Body> (proc.apvts, *settings);
        body->setTopLeftPosition (40, 40);
        body->addToDesktop (0);
        body->setVisible (true);
        pump (400);
        origin = body->getScreenPosition();
    }

    void TearDown() override
    {
        body.reset();
        settings.reset();
        home.deleteRecursively();
    }

    juce::Point<int> at (juce::Point<int> local) const { return origin + local; }

    juce::Image shot (const juce::String& name)
    {
        pump (150);
        auto image = x.grab ({ origin.x, origin.y, 712, 560 });
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        std::cout << "screenshot: " << file.getFullPathName() << std::endl;
        return image;
    }

    edtest::TestProcessor proc;
    qrvx11::XInput x { edtest::pump };
    juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("qrv-overlay-home", {}, false);
    std::unique_ptr<tlwk::AppSettings> settings;
    std::unique_ptr<Body> body;
    juce::Point<int> origin;
};

//==============================================================================
TEST_F (OverlayWindow, BrowserOpensTakesFocusScrollsByTheWheelAndClosesOnOutsidePress)
{
    auto& b = body->browser;
    const auto image0 = x.grab ({ origin.x, origin.y, 712, 560 });
    x.click (at ({ 356, 27 }));   // the field's middle
    ASSERT_TRUE (b.isVisible());
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (200, 46, 312, 508));
    // It wants and holds the keyboard focus, so Escape and focus loss reach it.
    EXPECT_TRUE (b.hasKeyboardFocus (false));

    const auto image = shot ("overlay-browser.png");
    EXPECT_TRUE (near (image.getPixelAt (200 + 300, 46 + 15), 0xff16171b, 3));     // panel, header right
    // The current row (3) is marked with a lit LED at (18, 30 + 28 x 3 + 14).
    EXPECT_GT (edtest::maxChannel (image, { 200 + 15, 46 + 30 + 84 + 11, 7, 7 }, 2), 0xb0);
    EXPECT_LT (edtest::maxChannel (image, { 200 + 15, 46 + 30 + 28 + 11, 7, 7 }, 2), 0x40);
    // The field below the panel's left edge is still the same.
    EXPECT_EQ (image.getPixelAt (210, 27), image0.getPixelAt (210, 27));

    // One wheel notch is 50/256 of a unit in the framework: 39 px, not twice that.
    const auto before = b.scrollOffset;
    x.wheel (at ({ 356, 200 }), -1);
    EXPECT_EQ (b.scrollOffset - before, juce::roundToInt (200.0f * 50.0f / 256.0f));

    // A press on the field's left arrow steps and keeps the browser open.
    x.click (at ({ 210, 27 }));
    EXPECT_TRUE (edtest::pumpUntil ([&] { return body->prevSteps >= 1; }));
    edtest::deliverPostedMessages();
    EXPECT_EQ (body->prevSteps, 1);
    EXPECT_TRUE (b.isVisible());

    // A press elsewhere in the body closes it.
    x.click (at ({ 60, 300 }));
    EXPECT_TRUE (edtest::pumpUntil ([&] { return ! b.isVisible(); }));
    EXPECT_FALSE (b.isVisible());
    EXPECT_EQ (b.getParentComponent(), nullptr);
}

TEST_F (OverlayWindow, EscapeAndFocusLossCloseTheBrowser)
{
    auto& b = body->browser;
    x.click (at ({ 356, 27 }));
    ASSERT_TRUE (b.isVisible());
    x.key (XK_Escape);
    EXPECT_FALSE (b.isVisible());

    x.click (at ({ 356, 27 }));
    ASSERT_TRUE (b.isVisible());
    ASSERT_TRUE (b.hasKeyboardFocus (false));

    OtherWindow other;
    other.setTopLeftPosition (900, 100);
    other.addToDesktop (0);
    other.setVisible (true);
    pump (200);

    // The check waits 120 ms from the focus loss. Times are read on the safe
    // side of each look (before the focus moves, after a look), so the
    // checks hold however late a busy machine runs the timers.
    const auto moved = juce::Time::getMillisecondCounter();
    other.grabKeyboardFocus();
    while (b.isVisible() && juce::Time::getMillisecondCounter() - moved < 30000)
    {
        pump (5);
        const bool visible = b.isVisible();
        if (juce::Time::getMillisecondCounter() - moved < (juce::uint32) tlwk::ui::PresetBrowser::focusCheckMs)
        {
            ASSERT_TRUE (visible) << "closed before the focus check was due";
        }
    }
    EXPECT_FALSE (b.isVisible());
}

TEST_F (OverlayWindow, ClipPanelFromTheLedArrowShownAndClosed)
{
    auto& panel = body->clipPanel;
    x.click (at ({ 363 + 110, 519 }));   // the LED's arrow zone
    ASSERT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.boxBounds, juce::Rectangle<int> (301, 374, 252, 118));
    EXPECT_EQ (panel.arrowX, 473);
    EXPECT_TRUE (panel.hasKeyboardFocus (true));

    const auto image = shot ("overlay-clip-panel.png");
    EXPECT_TRUE (near (image.getPixelAt (304, 440), 0xff18191d, 4));             // box fill
    EXPECT_TRUE (near (image.getPixelAt (473, 495), 0xff18191d, 6));             // pointer
    // Selected segment "Digital" drawn lit; softness heading and value text.
    EXPECT_GT (edtest::maxChannel (image, panel.characterSelector.getBounds().withWidth (70), 0), 0x90);
    const auto& lb = panel.softnessLabelBounds;
    EXPECT_GT (edtest::maxChannel (image, { lb.getRight() - 30, lb.getY(), 30, lb.getHeight() }, 1), 0xc0);

    // A real click on "Diode" sets the parameter.
    const auto seg = panel.characterSelector.getBounds();
    x.click (at ({ seg.getX() + seg.getWidth() * 5 / 6, seg.getCentreY() }));
    EXPECT_FLOAT_EQ (proc.plain ("ClipMode"), 2.0f);

    x.key (XK_Escape);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (body->clip.arrowOpen);

    x.click (at ({ 363 + 110, 519 }));
    ASSERT_TRUE (panel.isVisible());
    x.click (at ({ 100, 100 }));
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (OverlayWindow, SettingsSheetRowsLocksAboutAndOutsideClick)
{
    auto& sheet = body->sheet;
    const auto plain = x.grab ({ origin.x, origin.y, 712, 560 });
    sheet.refresh();
    sheet.setVisible (true);
    sheet.grabKeyboardFocus();
    // Five rows: 46 x 5 + 78 = 308 high, centred.
    EXPECT_EQ (sheet.panelBounds, juce::Rectangle<int> (96, 126, 520, 308));

    const auto image = shot ("overlay-settings.png");
    // Outside the panel: the body dimmed by black at 115/255.
    const auto dimmed = image.getPixelAt (30, 300);
    const auto bare = plain.getPixelAt (30, 300);
    EXPECT_NEAR (dimmed.getRed(), bare.getRed() * 140 / 255, 3);
    EXPECT_NEAR (dimmed.getBlue(), bare.getBlue() * 140 / 255, 3);
    // Title bar of the panel, between title and legend: the sheet's fill
    // 0xff1b1d22 in its vertical gradient (6 % brighter at the top, 12 %
    // darker at the bottom), 8.5 px down a 308 px panel.
    EXPECT_TRUE (near (image.getPixelAt (96 + 200, 126 + 8), 0xff27292e, 3));

    // Real click on the "Oversampling" row's lock.
    const auto row = sheet.rows[3]->getBounds();
    x.click (at ({ row.getX() + 14, row.getCentreY() }));
    EXPECT_TRUE (settings->properties.getBoolValue ("lock.Oversampling", false));
    const auto locked = shot ("overlay-settings-locked.png");
    EXPECT_GT (edtest::maxChannel (locked, { row.getX() + 8, row.getCentreY() - 8, 16, 16 }, 0), 0xb0);

    // About page, then Escape back to the rows.
    auto* chip = sheet.rows[4]->control.get();
    x.click (at (chip->getScreenBounds().getCentre() - origin));
    ASSERT_TRUE (sheet.aboutPageShown);
    shot ("overlay-about.png");
    x.key (XK_Escape);
    EXPECT_FALSE (sheet.aboutPageShown);
    EXPECT_TRUE (sheet.isVisible());

    x.click (at ({ 30, 300 }));
    EXPECT_FALSE (sheet.isVisible());
}

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    tlwk::ui::setEmbeddedTypefaces (quorvaneTypefaces());
    return testsupport::runTestsFailingOnAssertions();
}
