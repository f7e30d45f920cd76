#pragma once

// Shared fixtures for the headless editor tests: one JUCE GUI runtime per
// test process, a small processor whose parameters mirror the plug-in's
// (ranges, defaults and text conversions), synthesised mouse events, and
// pixel probes for components painted into images.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include <gtest/gtest.h>

#include "QuorvaneProcessor.h"
#include "ui/LookAndFeel.h"

namespace edtest
{

//==============================================================================
/** Runs the message loop for about `ms` milliseconds (timers and async
    updates are delivered). */
inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs the message loop until `done()` holds, for at most `guardMs`; returns
    done(). The guard is far beyond any load: only a fault reaches it, so the
    verdict does not depend on how fast the machine delivers timers. */
template <typename Predicate>
inline bool pumpUntil (Predicate&& done, int guardMs = 30000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() - start >= (juce::uint32) guardMs)
            return done();
        pump (5);
    }
    return true;
}

/** Delivers every message posted so far (asynchronous calls, async updates,
    button clicks): the queue is first in, first out, so once a marker posted
    now has run, all that was posted before it has run too. However slow the
    machine, an effect that is one loop turn away has happened afterwards. */
inline void deliverPostedMessages()
{
    auto reached = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    EXPECT_TRUE (pumpUntil ([reached] { return *reached; })) << "the message loop stopped delivering";
}

/** Leaves the framework's timer thread owing time, as a loaded machine does:
    a timer falls due while the message thread is busy, and the thread then
    counts that wait against the next timer started, so a delayed call made
    right after this comes early (often at once). */
inline void stallTheMessageThread (int ms = 600)
{
    struct Due : juce::Timer
    {
        void timerCallback() override { stopTimer(); }
    } due;
    due.startTimer (1);
    juce::Thread::sleep (ms);
}

//==============================================================================
/** A bare processor holding the plug-in's own parameter layout (ranges,
    defaults, text conversions), without its audio path: the controls bind to
    the parameters by id exactly as in the plug-in. */
class TestProcessor : public juce::AudioProcessor
{
public:
    TestProcessor()
        : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo())),
          apvts (*this, &undoManager, "QuorvaneV2", QuorvaneProcessor::createLayout())
    {
    }

    float plain (const juce::String& id) const { return apvts.getRawParameterValue (id)->load(); }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
};

/** Counts change gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

//==============================================================================
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                    int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, clicks, dragged);
}

/** Press at `from`, drag in `steps` equal moves by `by`, optionally release. */
inline void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> by, int steps,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, bool release = true)
{
    c.mouseDown (mouseEvent (c, from, mods));
    for (int i = 1; i <= steps; ++i)
        c.mouseDrag (mouseEvent (c, from + by * ((float) i / (float) steps), mods, 1, true));
    if (release)
        c.mouseUp (mouseEvent (c, from + by, mods.withoutMouseButtons(), 1, true));
}

//==============================================================================
/** Paints a component (with children) into an image, optionally scaled up so
    thin features cover whole pixels. */
inline juce::Image snapshot (juce::Component& c, float scale = 1.0f, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, false);
    return image;
}

/** Pixel at a point given in component coordinates of an image made with `scale`. */
inline juce::Colour probe (const juce::Image& image, float x, float y, float scale = 1.0f)
{
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    auto d = [] (int a, int b) { return std::abs (a - b); };
    if (d (actual.getRed(), expected.getRed()) <= tolerance && d (actual.getGreen(), expected.getGreen()) <= tolerance
        && d (actual.getBlue(), expected.getBlue()) <= tolerance && d (actual.getAlpha(), expected.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not near "
                                         << expected.toDisplayString (true) << " (tolerance " << tolerance << ")";
}

/** Largest value of one channel (0 red, 1 green, 2 blue) over a rectangle. */
inline int maxChannel (const juce::Image& image, juce::Rectangle<int> area, int channel)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto c = image.getPixelAt (x, y);
            best = juce::jmax (best, (int) (channel == 0 ? c.getRed() : channel == 1 ? c.getGreen() : c.getBlue()));
        }
    return best;
}

} // namespace edtest
