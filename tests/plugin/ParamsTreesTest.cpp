/*
 * Tests the processor's parameter snapshots. captureParamsTree writes a "Params" tree holding one
 * double property per parameter, nine in all and without Bypass; applyParamsTree reads such a tree
 * back, snapping and clamping each value and wrapping every known name in one host gesture.
 * setAbSlot swaps the live values with the tree held in otherSlot, and copyToOtherSlot fills that
 * slot without applying anything. GestureCounter listens on every parameter to count gestures and
 * value changes, and the preset name is shown to live in the parameter state outside undo.
 */
#include <gtest/gtest.h>
#include "QuorvaneProcessor.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
// Begins and ends are counted per parameter index; operator[] inserts a zero entry on lookup, so a
// later size check also counts indices that were only looked up.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    std::map<int, int> begins, ends;
    int valueChanges = 0;

    void parameterValueChanged (int, float) override { ++valueChanges; }
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? begins : ends)[index]; }
};

class ParamsTrees : public ::testing::Test
{
protected:
    // Declared before proc so JUCE is initialised before the processor is built and shut down
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI init;
    QuorvaneProcessor proc;
    GestureCounter gestures;

    void SetUp() override
    {
        for (auto* p : proc.getParameters())
            p->addListener (&gestures);
    }

    // The listener is detached before the fixture's members, proc among them, are destroyed.
    void TearDown() override
    {
        for (auto* p : proc.getParameters())
            p->removeListener (&gestures);
    }

    float plain (const char* id) { return proc.apvts.getRawParameterValue (id)->load(); }

    // Converts a plain value to its normalised form and notifies the host, which counts as a value
    // change but not as a gesture.
    void setPlain (const char* id, float v)
    {
        auto* p = proc.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    int indexOf (const char* id) { return proc.apvts.getParameter (id)->getParameterIndex(); }
};
}

TEST_F (ParamsTrees, CaptureWithDefaultsGivesNinePropertiesInOrder)
{
    const auto tree = proc.captureParamsTree();
    EXPECT_TRUE (tree.hasType ("Params"));
    EXPECT_EQ (tree.getNumChildren(), 0);

    const std::pair<const char*, double> expected[] = {
        { "AutoGainComp", 1 }, { "Link", 0 }, { "InputGain", 0 }, { "OutputGain", 0 }, { "quorvane", 0 },
        { "Oversampling", 3 }, { "Clip", 0 }, { "ClipMode", 0 }, { "ClipKnee", 50 },
    };

    ASSERT_EQ (tree.getNumProperties(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (tree.getPropertyName (i).toString(), juce::String (expected[i].first));
        EXPECT_TRUE (tree[tree.getPropertyName (i)].isDouble());
        EXPECT_EQ ((double) tree[tree.getPropertyName (i)], expected[i].second) << expected[i].first;
    }
    // Bypass is never captured, though it can still be applied.
    EXPECT_FALSE (tree.hasProperty ("Bypass"));
}

TEST_F (ParamsTrees, CaptureStoresTheSinglePrecisionValue)
{
    setPlain ("InputGain", 1.3f);
    const double stored = proc.captureParamsTree()["InputGain"];

    // The value is held as a float and widened, so it differs from the double 1.3 but only by
    // under 1e-5.
    EXPECT_NE (stored, 1.3);
    EXPECT_EQ (stored, (double) (float) stored); // a float widened, nothing more
    EXPECT_NEAR (stored, 1.3, 1e-5);
}

TEST_F (ParamsTrees, ApplySnapsAndClamps)
{
    struct Case { const char* id; juce::var value; float expected; };
    // Oversampling rounds 2.6 up to 3 and clamps -7 to 0; gains clamp to plus or minus 42 and snap
    // to 0.01 steps; a non-numeric string gives 0 while a numeric one is parsed and rounded; NaN
    // goes to the minimum and infinity to the maximum; a bool counts as 1; strings with exponents
    // far beyond int range clamp instead of overflowing.
    const Case cases[] = {
        { "Oversampling", 2.6, 3.0f },
        { "Oversampling", -7, 0.0f },
        { "InputGain", 100, 42.0f },
        { "OutputGain", -1.0e300, -42.0f },
        { "InputGain", 1.234, 1.23f },
        { "quorvane", "no number", 0.0f },
        { "quorvane", "57.6", 58.0f },
        { "quorvane", 42.4, 42.0f },
        { "ClipKnee", std::numeric_limits<double>::quiet_NaN(), 0.0f },
        { "ClipKnee", std::numeric_limits<double>::infinity(), 100.0f },
        { "Clip", 0.7, 1.0f },
        { "Link", true, 1.0f },
        { "ClipMode", 1.4, 1.0f },
        { "ClipMode", 9, 2.0f },
        { "InputGain", "1e9999999999", 42.0f },   // exponent beyond int: no overflow
        { "OutputGain", "-5e-99999999999", 0.0f },
    };

    for (const auto& c : cases)
    {
        // From the far end of the range, so a value left alone never passes.
        auto* param = proc.apvts.getParameter (c.id);
        // The parameter starts at whichever end is farther from the expected value, and the
        // assertion ensures a gap above 0.5, so a write that is ignored fails.
        param->setValueNotifyingHost (param->convertTo0to1 (c.expected) >= 0.5f ? 0.0f : 1.0f);
        ASSERT_GT (std::abs (plain (c.id) - c.expected), 0.5f) << c.id;
        juce::ValueTree tree ("Params");
        tree.setProperty (c.id, c.value, nullptr);
        proc.applyParamsTree (tree);
        EXPECT_NEAR (plain (c.id), c.expected, 1e-4) << c.id << " = " << c.value.toString();
    }
}

TEST_F (ParamsTrees, ApplyGivesOneGesturePerNamedParameter)
{
    juce::ValueTree tree ("Params");
    tree.setProperty ("InputGain", 3.0, nullptr);
    // An unknown name is skipped and gets no gesture.
    tree.setProperty ("NoSuchParameter", 1.0, nullptr);
    tree.setProperty ("ClipKnee", 50.0, nullptr); // unchanged value: still a gesture
    tree.setProperty ("Bypass", 1.0, nullptr);    // never written by us, applied like any other

    proc.applyParamsTree (tree);

    for (const char* id : { "InputGain", "ClipKnee", "Bypass" })
    {
        EXPECT_EQ (gestures.begins[indexOf (id)], 1) << id;
        EXPECT_EQ (gestures.ends[indexOf (id)], 1) << id;
    }
    EXPECT_EQ (gestures.begins.size(), 3u);
    EXPECT_EQ (plain ("InputGain"), 3.0f);
    EXPECT_EQ (plain ("Bypass"), 1.0f);
}

TEST_F (ParamsTrees, ApplyingEmptyOrInvalidTreesChangesNothing)
{
    const auto before = proc.captureParamsTree();
    // Neither an invalid tree nor an empty "Params" tree causes a gesture or a value change.
    proc.applyParamsTree (juce::ValueTree());
    proc.applyParamsTree (juce::ValueTree ("Params"));
    EXPECT_TRUE (proc.captureParamsTree().isEquivalentTo (before));
    EXPECT_TRUE (gestures.begins.empty());
    EXPECT_EQ (gestures.valueChanges, 0);
}

TEST_F (ParamsTrees, FirstSwitchKeepsLiveValuesAndSwitchingBackRestoresA)
{
    setPlain ("quorvane", 40.0f);
    setPlain ("InputGain", -3.25f);
    setPlain ("Oversampling", 1.0f);
    const auto a = proc.captureParamsTree();

    // The first switch stores the live values (A) in otherSlot and leaves the live values alone,
    // so B starts as a copy of A.
    proc.setAbSlot (1);
    EXPECT_EQ (proc.abSlot, 1);
    EXPECT_TRUE (proc.captureParamsTree().isEquivalentTo (a));
    ASSERT_TRUE (proc.otherSlot.isValid());
    EXPECT_TRUE (proc.otherSlot.isEquivalentTo (a));

    // Edit B.
    setPlain ("quorvane", 90.0f);
    setPlain ("ClipMode", 2.0f);
    setPlain ("OutputGain", 7.5f);
    const auto b = proc.captureParamsTree();
    ASSERT_FALSE (b.isEquivalentTo (a));

    // Switching back captures B into otherSlot before applying A.
    proc.setAbSlot (0);
    EXPECT_EQ (proc.abSlot, 0);
    EXPECT_TRUE (proc.captureParamsTree().isEquivalentTo (a));
    EXPECT_TRUE (proc.otherSlot.isEquivalentTo (b));

    proc.setAbSlot (1);
    EXPECT_TRUE (proc.captureParamsTree().isEquivalentTo (b));
    EXPECT_TRUE (proc.otherSlot.isEquivalentTo (a));
}

TEST_F (ParamsTrees, SwitchingToTheActiveSlotDoesNothing)
{
    // Switching to the slot already active leaves otherSlot invalid and starts no gesture.
    proc.setAbSlot (0);
    EXPECT_EQ (proc.abSlot, 0);
    EXPECT_FALSE (proc.otherSlot.isValid());
    EXPECT_TRUE (gestures.begins.empty());

    proc.setAbSlot (1);
    const auto other = proc.otherSlot;
    gestures.begins.clear();
    proc.setAbSlot (1);
    // ValueTree equality compares the shared underlying object, so this shows the stored tree was
    // not replaced.
    EXPECT_EQ (proc.otherSlot, other); // the very same tree, not a new capture
    EXPECT_TRUE (gestures.begins.empty());
}

TEST_F (ParamsTrees, CopyToOtherSlotCapturesWithoutSwitching)
{
    setPlain ("quorvane", 12.0f);
    // Captures the live values into otherSlot without applying anything or switching slots.
    proc.copyToOtherSlot();
    EXPECT_EQ (proc.abSlot, 0);
    EXPECT_TRUE (proc.otherSlot.isEquivalentTo (proc.captureParamsTree()));
    EXPECT_TRUE (gestures.begins.empty());
}

TEST_F (ParamsTrees, PresetNameLivesOnTheParameterStateAndIsNotUndoable)
{
    EXPECT_EQ (proc.getCurrentPresetName(), "Default");

    // The new transaction means any undoable write would make canUndo true; it stays false, so the
    // name write is not recorded.
    proc.undoManager.beginNewTransaction();
    proc.setPresetNameInState ("Warm Bus");
    EXPECT_EQ (proc.getCurrentPresetName(), "Warm Bus");
    EXPECT_EQ (proc.apvts.state["presetName"].toString(), "Warm Bus");
    EXPECT_FALSE (proc.undoManager.canUndo());

    // An empty name is stored as given, and the default "Default" is not restored.
    proc.setPresetNameInState ({});
    EXPECT_EQ (proc.getCurrentPresetName(), "");
}
