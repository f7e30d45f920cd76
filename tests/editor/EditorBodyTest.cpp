/*
 * Checks the editor body at its fixed 712 by 560 layout: exact child bounds and named areas, child
 * order, and pixel probes of painted snapshots. Each test opens a real editor through
 * EditorFixture. Where a parameter changes, the test calls refreshFromProcessor before painting
 * again, so the snapshot shows the new state. The last test sizes the window wider than the body's
 * aspect and paints the window with and without its children, to tell margin pixels from body
 * pixels.
 */
#include "EditorFixture.h"

using namespace edtest;

TEST (EditorBody, LayoutAtTheFixedSize)
{
    EditorFixture f;
    auto& e = f.open();
    auto& b = e.body;
    using R = juce::Rectangle<int>;
    // Each pair is a child and its expected bounds in body coordinates. On a mismatch the message
    // prints the child's name and actual bounds, so one run reports every misplaced control.
    const std::pair<juce::Component*, R> expected[] = {
        { &b.bypassButton, R (12, 8, 30, 30) },      { &b.settingsButton, R (46, 8, 30, 30) },
        { &b.linkButton, R (80, 8, 30, 30) },        { &b.presetField, R (128, 8, 372, 30) },
        { &b.abSwitch, R (516, 8, 78, 30) },         { &b.copyButton, R (596, 8, 28, 30) },
        { &b.undoButton, R (634, 8, 28, 30) },       { &b.redoButton, R (662, 8, 28, 30) },
        { &b.inputReadout, R (26, 60, 108, 44) },    { &b.inputMeterView, R (60, 116, 40, 312) },
        { &b.inputGainKnob, R (32, 440, 96, 106) },  { &b.outputReadout, R (578, 60, 108, 44) },
        { &b.outputMeterView, R (612, 116, 40, 312) }, { &b.outputGainKnob, R (584, 440, 96, 106) },
        { &b.amountBox, R (281, 378, 150, 50) },     { &b.amountKnob, R (232, 111, 248, 264) },
        { &b.gainMatchLed, R (221, 504, 128, 30) },  { &b.clipLed, R (363, 504, 128, 30) },
    };
    for (const auto& [c, r] : expected)
        EXPECT_EQ (c->getBounds(), r) << c->getName() << " " << c->getBounds().toString();
    EXPECT_EQ (b.headerArea, R (0, 0, 712, 46));
    EXPECT_EQ (b.centreArea, R (150, 60, 412, 486));
    EXPECT_EQ (b.titleArea, R (206, 446, 300, 26));
    EXPECT_EQ (b.bypassedArea, R (166, 474, 380, 14));
    EXPECT_EQ (e.toast.getBounds(), R (0, 450, 712, 36));
    EXPECT_EQ (e.settingsSheet.getBounds(), R (0, 0, 712, 560));

    // Eighteen children in their z-order, then the editor's overlays.
    ASSERT_GE (b.getNumChildComponents(), 18);
    EXPECT_EQ (b.getChildComponent (0), &b.bypassButton);
    EXPECT_EQ (b.getChildComponent (17), &b.clipLed);
    EXPECT_FALSE (b.amountKnob.valueBox.isVisible());
    EXPECT_TRUE (b.clipLed.hasArrow);
    EXPECT_FALSE (b.gainMatchLed.hasArrow);
    EXPECT_EQ (b.amountKnob.slider.getTooltip(), "Quorvane amount. Drag (Shift: fine), mouse wheel, double-click: reset.");
}

TEST (EditorBody, TitleAndBypassedNotice)
{
    EditorFixture f;
    auto& e = f.open();
    auto& b = e.body;

    // The accent orange of the notice appears in its area only while bypassed;
    // the title dims.
    auto orangeIn = [] (const juce::Image& img, juce::Rectangle<int> r)
    {
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto c = img.getPixelAt (x, y);
                // A pixel counts as orange when red is above 150, exceeds blue by more than 80,
                // and green is above 80. A grey or white title pixel fails the red-minus-blue
                // test.
                if (c.getRed() > 150 && c.getRed() > c.getBlue() + 80 && c.getGreen() > 80)
                    ++n;
            }
        return n;
    };
    // Brightness here is the largest green value (channel 1) in the rectangle.
    auto brightest = [] (const juce::Image& img, juce::Rectangle<int> r) { return maxChannel (img, r, 1); };

    auto on = snapshot (b);
    EXPECT_EQ (orangeIn (on, b.bypassedArea), 0);
    const int titleOn = brightest (on, b.titleArea);

    f.setPlain ("Bypass", 1.0f);
    // The refresh carries the new Bypass value into the body before the second snapshot is taken.
    e.refreshFromProcessor();
    auto off = snapshot (b);
    EXPECT_GT (orangeIn (off, b.bypassedArea), 20);
    const int titleOff = brightest (off, b.titleArea);
    EXPECT_GT (titleOn, 180);
    // The title must start bright (green above 180) and lose more than 60 once bypassed. For
    // example, 200 while processing must fall below 140 while bypassed.
    EXPECT_LT (titleOff, titleOn - 60);

    // The scale labels: "0" brighter than "-6" beside the input meter.
    const auto m = b.inputMeterView.getBounds();
    const float h = (float) (m.getHeight() - 10);
    auto labelBox = [&] (float db)
    {
        // Follows the meter's scale mapping with a 5 px inset at each end. For the meter at (60,
        // 116, 40, 312), h is 302, and a level at proportion p sits at y = 423 - 302p. The 28 by
        // 12 box starts 38 px left of the meter, at x 22.
        const float y = (float) (m.getBottom() - 5) - levelToProportion (db) * h;
        return juce::Rectangle<int> (m.getX() - 38, (int) y - 6, 28, 12);
    };
    EXPECT_GT (brightest (on, labelBox (0.0f)), brightest (on, labelBox (-6.0f)) + 30);
    EXPECT_GT (brightest (on, labelBox (-6.0f)), 80) << "the -6 label is drawn";
}

TEST (EditorBody, EditorPaintsOnlyTheMargins)
{
    EditorFixture f (juce::Rectangle<int> (0, 0, 3840, 2160));
    auto& e = f.open();
    e.setSize (900, 560); // wider than the aspect: margins left and right
    const auto bodyArea = e.body.getBoundsInParent();
    // The body is centred horizontally. With scale just under 1, (900 - 711.99) / 2 floors to 94,
    // the left margin's width.
    EXPECT_EQ (bodyArea.getX(), (int) std::floor ((900.0f - 712.0f * e.scale) / 2.0f));

    // The window's own painting, without its children: the margins hold the
    // window background, the area under the body stays untouched (the body
    // paints every pixel of it).
    juce::Image own (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (own);
        e.paint (g);
    }
    // Points 5 px inside the left and right edges at mid height fall in the margins, which the
    // window alone must fill opaquely.
    EXPECT_GT (own.getPixelAt (5, 300).getAlpha(), 250);
    EXPECT_GT (own.getPixelAt (e.getWidth() - 5, 300).getAlpha(), 250);
    for (auto p : { bodyArea.getCentre(), bodyArea.getTopLeft() + juce::Point<int> (2, 2),
                    bodyArea.getBottomRight() - juce::Point<int> (3, 3) })
        EXPECT_EQ (own.getPixelAt (p.x, p.y).getAlpha(), 0) << "window painted under the body at " << p.toString();

    // With the body: every pixel is opaque.
    auto img = snapshot (e);
    EXPECT_GT (img.getPixelAt (450, 300).getAlpha(), 250);
}
