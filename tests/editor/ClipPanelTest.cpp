#include "ClipPanel.h"
#include "EditorTestSupport.h"

#include <thread>

using namespace edtest;

namespace
{
    // The plug-in's own processor: the panel binds to its parameter-state tree.
    struct ClipFixture
    {
        ClipFixture() { panel.setSize (712, 560); }

        QuorvaneProcessor processor;
        ClipPanel panel { processor.apvts };
        juce::RangedAudioParameter& knee = *processor.apvts.getParameter ("ClipKnee");
        juce::RangedAudioParameter& mode = *processor.apvts.getParameter ("ClipMode");
    };
}

TEST (ClipPanel, ShowAtPlacesTheBoxAboveTheAnchorClampedToTheEdges)
{
    struct Case { int W, H; juce::Rectangle<int> anchor, box; int arrowX; };
    const Case table[] = {
        { 712, 560, { 363, 504, 128, 30 }, { 301, 374, 252, 118 }, 473 }, // the Clip LED of the real body
        { 712, 560, { 0, 504, 40, 30 }, { 10, 374, 252, 118 }, 22 },     // left edge
        { 712, 560, { 680, 504, 30, 30 }, { 450, 374, 252, 118 }, 692 }, // right edge
        { 712, 560, { 300, 50, 128, 30 }, { 238, 10, 252, 118 }, 410 },  // top edge: pointer points away
        { 200, 100, { 50, 60, 40, 20 }, { 10, 10, 180, 80 }, 78 },       // a body smaller than the box
        { 15, 15, { 0, 0, 10, 10 }, { 10, 10, 0, 0 }, 4 },               // nothing available at all
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.anchor.toString() + " in " + juce::String (c.W) + "x" + juce::String (c.H));
        ClipFixture f;
        f.panel.setSize (c.W, c.H);
        f.panel.showAt (c.anchor);
        EXPECT_EQ (f.panel.boxBounds, c.box);
        EXPECT_EQ (f.panel.arrowX, c.arrowX);
        EXPECT_TRUE (f.panel.isVisible());
    }
}

TEST (ClipPanel, RowsTakeTheirHeightsFromTheTopAndShrinkFromTheBottom)
{
    ClipFixture f;
    f.panel.showAt ({ 363, 504, 128, 30 });
    const int bx = 301 + 14, by = 374, cw = 252 - 28;
    EXPECT_EQ (f.panel.characterLabelBounds, juce::Rectangle<int> (bx, by + 12, cw, 14));
    EXPECT_EQ (f.panel.characterSelector.getBounds(), juce::Rectangle<int> (bx, by + 32, cw, 28));
    EXPECT_EQ (f.panel.softnessLabelBounds, juce::Rectangle<int> (bx, by + 72, cw, 14));
    // Only 18 of the slider's 24 px are left inside a 118 px box.
    EXPECT_EQ (f.panel.softnessSlider.getBounds(), juce::Rectangle<int> (bx, by + 88, cw, 18));

    // A 100 px box (body 120 high): 76 px for the rows, used up by the
    // softness heading and its gap; the slider gets none.
    f.panel.setSize (712, 120);
    f.panel.showAt ({ 363, 80, 128, 30 });
    ASSERT_EQ (f.panel.boxBounds.getHeight(), 100);
    EXPECT_EQ (f.panel.characterSelector.getHeight(), 28);
    EXPECT_EQ (f.panel.softnessLabelBounds.getHeight(), 14);
    EXPECT_EQ (f.panel.softnessSlider.getHeight(), 0);
}

TEST (ClipPanel, SoftnessTextShowsHardAndPercentages)
{
    ClipFixture f;
    f.panel.showAt ({ 363, 504, 128, 30 });
    struct Case { float plain; const char* text; };
    const Case table[] = { { 0.0f, "Hard" }, { 1.0f, "1%" }, { 37.0f, "37%" }, { 100.0f, "100%" } };
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.plain);
        f.knee.setValueNotifyingHost (f.knee.convertTo0to1 (c.plain));
        deliverPostedMessages();
        EXPECT_EQ (f.panel.softnessText, juce::String (c.text));
        EXPECT_NEAR (f.panel.softnessSlider.getValue(), c.plain, 1.0e-3);
    }
}

TEST (ClipPanel, AutomationFromAnotherThreadUpdatesSelectorAndTextWithinOneLoopTurn)
{
    ClipFixture f;
    f.panel.showAt ({ 363, 504, 128, 30 });
    std::thread audio ([&]
    {
        f.mode.setValueNotifyingHost (f.mode.convertTo0to1 (2.0f));
        f.knee.setValueNotifyingHost (f.knee.convertTo0to1 (64.0f));
    });
    audio.join();
    deliverPostedMessages();
    EXPECT_EQ (f.panel.characterSelector.selectedIndex, 2);
    EXPECT_EQ (f.panel.softnessText, "64%");
}

TEST (ClipPanel, SelectorAndSliderWriteTheirParameters)
{
    ClipFixture f;
    f.panel.showAt ({ 363, 504, 128, 30 });
    auto& seg = f.panel.characterSelector;
    seg.mouseDown (mouseEvent (seg, { seg.getWidth() * 0.5f, 10.0f })); // "Transformer"
    EXPECT_EQ (juce::roundToInt (f.mode.convertFrom0to1 (f.mode.getValue())), 1);

    auto& slider = f.panel.softnessSlider;
    f.knee.setValueNotifyingHost (f.knee.convertTo0to1 (10.0f));
    GestureCounter gestures (f.knee);
    slider.mouseDown (mouseEvent (slider, { 5.0f, 5.0f }));
    slider.mouseUp (mouseEvent (slider, { 5.0f, 5.0f }, {}));
    slider.mouseDoubleClick (mouseEvent (slider, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR (f.knee.convertFrom0to1 (f.knee.getValue()), 50.0f, 1.0e-3);
    EXPECT_GE (gestures.begins, 1);
    EXPECT_EQ (gestures.begins, gestures.ends);
    deliverPostedMessages();
    EXPECT_EQ (f.panel.softnessText, "50%");
}

TEST (ClipPanel, ClosesOnEscapeAndOnAPressOutsideTheBox)
{
    ClipFixture f;
    int closes = 0;
    f.panel.onClose = [&] { ++closes; };
    f.panel.showAt ({ 363, 504, 128, 30 });
    EXPECT_TRUE (f.panel.getWantsKeyboardFocus());

    f.panel.mouseDown (mouseEvent (f.panel, { 320.0f, 400.0f })); // inside the box
    EXPECT_TRUE (f.panel.isVisible());
    // The pointer's triangle below the box counts as outside.
    f.panel.mouseDown (mouseEvent (f.panel, { 473.0f, 496.0f }));
    EXPECT_FALSE (f.panel.isVisible());
    EXPECT_EQ (closes, 1);

    f.panel.showAt ({ 363, 504, 128, 30 });
    EXPECT_FALSE (f.panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (f.panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (f.panel.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (f.panel.isVisible());
    EXPECT_TRUE (f.panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (f.panel.isVisible());
    EXPECT_EQ (closes, 2);
}

TEST (ClipPanel, PaintsBoxPointerAndShadowOnly)
{
    ClipFixture f;
    f.panel.showAt ({ 363, 504, 128, 30 });
    const auto image = snapshot (f.panel);
    const auto fill = juce::Colour (0xfa18191d);
    // Inside the box, away from the controls and text: the box fill.
    EXPECT_TRUE (near (probe (image, 303.5f, 440.0f), fill, 4));
    // The pointer's tip region below the box bottom (492).
    EXPECT_TRUE (near (probe (image, 473.0f, 495.0f), fill, 6));
    EXPECT_EQ (probe (image, 473.0f, 501.0f).getAlpha() > 0, true);        // still the shadow
    // Beside the pointer, below the box: only shadow, far from opaque.
    EXPECT_LT (probe (image, 440.0f, 496.0f).getAlpha(), 200);
    // Far away: nothing at all.
    EXPECT_EQ (probe (image, 20.0f, 20.0f).getAlpha(), 0);
    // The softness value text sits right-aligned in the heading row.
    const auto& lb = f.panel.softnessLabelBounds;
    EXPECT_GT (maxChannel (image, { lb.getRight() - 30, lb.getY(), 30, lb.getHeight() }, 0), 180);
}
