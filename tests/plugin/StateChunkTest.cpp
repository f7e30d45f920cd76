/*
 * Tests how QuorvaneProcessor saves and restores its state chunk. The current layout is the four
 * bytes QRV2 followed by a serialised QuorvaneState tree. That tree holds version, abSlot and the
 * active slot's parameter tree, plus the other slot marked role=other when one exists. Chunks
 * without those four bytes are read as the older binary layout, which Legacy builds field by
 * field. The tests check byte-identical round trips, rejection of damaged or oversized input, undo
 * handling, and fixture files committed under the source tree.
 */
#include <gtest/gtest.h>
#include "QuorvaneProcessor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies the saved chunk out of the MemoryBlock into a byte vector for comparison.
Bytes getState (QuorvaneProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation (mb);
    auto* d = static_cast<const uint8_t*> (mb.getData());
    return Bytes (d, d + mb.getSize());
}

void setState (QuorvaneProcessor& p, const Bytes& b)
{
    // The size is narrowed to int, the type the restore call takes.
    p.setStateInformation (b.data(), (int) b.size());
}

// Wraps a hand-built tree in the current layout: the magic, then the tree's binary form, with no
// length field or trailer. Tests use it to feed trees the processor would never write.
Bytes currentChunk (const juce::ValueTree& root)
{
    juce::MemoryOutputStream out;
    out.write ("QRV2", 4);
    root.writeToStream (out);
    auto* d = static_cast<const uint8_t*> (out.getData());
    return Bytes (d, d + out.getDataSize());
}

juce::ValueTree readChunkTree (const Bytes& b)
{
    // Skips the four magic bytes and parses the rest; the caller must pass a chunk of at least
    // four bytes.
    return juce::ValueTree::readFromData (b.data() + 4, b.size() - 4);
}

// Collects each ranged parameter's value in its own units, in parameter order, so two processors
// can be compared value by value.
std::vector<float> plainValues (QuorvaneProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param))
            v.push_back (r->convertFrom0to1 (r->getValue()));
    return v;
}

void setPlain (QuorvaneProcessor& p, const char* id, float v)
{
    // Converts plain units to the normalised 0 to 1 range and sets the value with a listener
    // notification.
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (v));
}

// Reads the processor's raw atomic value, which is in plain units.
float plain (QuorvaneProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// Builds a chunk of the older layout field by field.
struct Legacy
{
    Bytes b;
    Legacy& byte (uint8_t v) { b.push_back (v); return *this; }
    // Appends the value little-endian, low byte first: 0x12345678 becomes 78 56 34 12.
    Legacy& i32 (int32_t v) { for (int i = 0; i < 4; ++i) b.push_back ((uint8_t) ((uint32_t) v >> (8 * i))); return *this; }
    // Appends the string's bytes and a terminating zero.
    Legacy& text (const std::string& s) { b.insert (b.end(), s.begin(), s.end()); b.push_back (0); return *this; }

    // Lays out a leading int, the bypass byte, the int 3, d and c, then nine zero-terminated
    // strings, four of them filler. The table below shows that c = 1 selects slot B only when d is
    // 0.
    static Legacy make (bool bypass, int d, int c, const std::string& nameA, const std::string& nameB,
                        const std::string& oversampling, const std::string& paramsA, const std::string& paramsB)
    {
        Legacy l;
        l.i32 (0x12345678).byte (bypass ? 1 : 0).i32 (3).i32 (d).i32 (c)
         .text (nameA).text (nameB).text ("ignored 1").text ("ignored 2").text (oversampling)
         .text ("ignored 3").text ("ignored 4").text (paramsA).text (paramsB);
        return l;
    }
};

std::string paramXml (float quorvane, float inputGain)
{
    // std::to_string writes six decimals, so 3.5 becomes "3.500000".
    return "<Params><PARAM id=\"quorvane\" value=\"" + std::to_string (quorvane) + "\"/>"
           "<PARAM id=\"InputGain\" value=\"" + std::to_string (inputGain) + "\"/></Params>";
}

// Restores as Oversampling 3 in the table below.
const std::string os8x = "<OS><tickk namee=\"8X\"/></OS>";

// The GUI initialiser is a member, so it is set up before each test body makes a processor.
class StateChunk : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI init;
};
}

TEST_F (StateChunk, ChunkIsMagicAndStateTree)
{
    QuorvaneProcessor p;
    // A default processor, with no other slot and no preset name set by the test.
    const auto plainChunk = getState (p);
    ASSERT_GT (plainChunk.size(), 4u);
    EXPECT_EQ (std::string (plainChunk.begin(), plainChunk.begin() + 4), "QRV2");

    auto tree = readChunkTree (plainChunk);
    ASSERT_TRUE (tree.hasType ("QuorvaneState"));
    // The property order is fixed, version first, and a byte-identical round trip depends on it.
    EXPECT_EQ (tree.getPropertyName (0).toString(), "version");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "abSlot");
    // Stored as an int rather than another numeric type.
    EXPECT_TRUE (tree["version"].isInt());
    EXPECT_EQ ((int) tree["version"], 2);
    EXPECT_EQ ((int) tree["abSlot"], 0);
    ASSERT_EQ (tree.getNumChildren(), 1); // no other slot yet
    EXPECT_TRUE (tree.getChild (0).hasType ("QuorvaneV2"));
    // The active slot's tree has ten children.
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 10);

    // The block's previous content is replaced, not appended to.
    juce::MemoryBlock mb (10000, true);
    p.getStateInformation (mb);
    // A 10000-byte zeroed block comes back exactly chunk-sized.
    EXPECT_EQ (mb.getSize(), plainChunk.size());

    // Switching to B and naming the preset makes the other slot appear as a second child.
    p.setAbSlot (1);
    p.setPresetNameInState ("Warm Bus");
    tree = readChunkTree (getState (p));
    EXPECT_EQ ((int) tree["abSlot"], 1);
    EXPECT_EQ (tree.getChild (0)["presetName"].toString(), "Warm Bus");
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_TRUE (tree.getChild (1).hasType ("Params"));
    // Only the written copy carries role=other, which lets a reader pick it out among the
    // children.
    EXPECT_EQ (tree.getChild (1)["role"].toString(), "other");
    EXPECT_FALSE (p.otherSlot.hasProperty ("role")); // the marker is on the copy only
}

TEST_F (StateChunk, RoundTripIsByteIdentical)
{
    struct Case
    {
        const char* what;
        std::function<void (QuorvaneProcessor&)> setUp;
    };

    const Case cases[] = {
        { "defaults", [] (QuorvaneProcessor&) {} },
        { "random values", [] (QuorvaneProcessor& p)
          {
              // Fixed seeds keep the values the same on every run.
              juce::Random r (1234);
              for (auto* param : p.getParameters())
                  param->setValueNotifyingHost (r.nextFloat());
          } },
        { "slot B, preset name and an inactive slot", [] (QuorvaneProcessor& p)
          {
              juce::Random r (99);
              for (auto* param : p.getParameters())
                  param->setValueNotifyingHost (r.nextFloat());
              // Values set before the switch end up in the inactive slot A; the second pass sets
              // slot B.
              p.setAbSlot (1);
              for (auto* param : p.getParameters())
                  param->setValueNotifyingHost (r.nextFloat());
              // A non-ASCII name with a slash, to check that it survives as UTF-8.
              p.setPresetNameInState (juce::CharPointer_UTF8 ("Br\xc3\xbc" "cke / Bus"));
          } },
        { "an inactive slot while A is active", [] (QuorvaneProcessor& p)
          {
              setPlain (p, "quorvane", 33.0f);
              // 33 is stored as the inactive slot, then the live value moves on to 66.
              p.copyToOtherSlot();
              setPlain (p, "quorvane", 66.0f);
          } },
        { "empty preset name", [] (QuorvaneProcessor& p) { p.setPresetNameInState ({}); } },
    };

    for (const auto& c : cases)
    {
        QuorvaneProcessor source;
        c.setUp (source);
        const auto saved = getState (source);

        // A fresh processor, so nothing left over in source can make the restore look right.
        QuorvaneProcessor restored;
        setState (restored, saved);

        // Saving the restored state must give back the same bytes, not just equal values.
        EXPECT_EQ (getState (restored), saved) << c.what;
        EXPECT_EQ (plainValues (restored), plainValues (source)) << c.what;
        EXPECT_EQ (restored.abSlot, source.abSlot) << c.what;
        EXPECT_EQ (restored.getCurrentPresetName(), source.getCurrentPresetName()) << c.what;
        EXPECT_EQ (restored.otherSlot.isValid(), source.otherSlot.isValid()) << c.what;
        if (source.otherSlot.isValid())
        {
            EXPECT_TRUE (restored.otherSlot.isEquivalentTo (source.otherSlot)) << c.what;
            // The role marker is stripped on restore.
            EXPECT_FALSE (restored.otherSlot.hasProperty ("role")) << c.what;
        }
    }
}

TEST_F (StateChunk, WithoutOtherSlotChildTheOldOtherSlotStays)
{
    QuorvaneProcessor source; // otherSlot invalid
    const auto saved = getState (source);

    QuorvaneProcessor p;
    setPlain (p, "quorvane", 20.0f);
    p.copyToOtherSlot();
    // ValueTree equality compares the shared object, so the very same tree must still be held
    // afterwards, not just an equal one.
    const auto kept = p.otherSlot;
    setState (p, saved);
    EXPECT_EQ (p.otherSlot, kept);
    // The saved default does overwrite the live parameter; only the other slot is kept.
    EXPECT_EQ (plain (p, "quorvane"), 0.0f);

    // "abSlot" 1 and no other-slot child: B active, other slot kept.
    juce::ValueTree root ("QuorvaneState");
    // A bare root with abSlot only, and neither a parameter tree nor an other-slot child.
    root.setProperty ("abSlot", 1, nullptr);
    setState (p, currentChunk (root));
    EXPECT_EQ (p.abSlot, 1);
    EXPECT_EQ (p.otherSlot, kept);

    // No "QuorvaneV2" child: parameters and preset name stay; a missing
    // "abSlot" reads as A.
    setPlain (p, "quorvane", 55.0f);
    p.setPresetNameInState ("Keep");
    setState (p, currentChunk (juce::ValueTree ("QuorvaneState")));
    EXPECT_EQ (p.abSlot, 0);
    EXPECT_EQ (plain (p, "quorvane"), 55.0f);
    EXPECT_EQ (p.getCurrentPresetName(), "Keep");
}

TEST_F (StateChunk, LastMarkedChildWinsAndSlotIsClamped)
{
    QuorvaneProcessor p;
    juce::ValueTree root ("QuorvaneState");
    // 7 is out of range and is clamped to slot B.
    root.setProperty ("abSlot", 7, nullptr);
    juce::ValueTree first ("Params"), second ("Params");
    first.setProperty ("quorvane", 10.0, nullptr);
    first.setProperty ("role", "other", nullptr);
    second.setProperty ("quorvane", 20.0, nullptr);
    second.setProperty ("role", "other", nullptr);
    root.appendChild (first, nullptr);
    // Two children marked other, so the later one must be the one restored.
    root.appendChild (second, nullptr);

    setState (p, currentChunk (root));
    EXPECT_EQ (p.abSlot, 1);
    ASSERT_TRUE (p.otherSlot.isValid());
    EXPECT_EQ ((double) p.otherSlot["quorvane"], 20.0);
    EXPECT_FALSE (p.otherSlot.hasProperty ("role"));

    // Values of 1 or more give B, while values below 1 and NaN give A. Text is read as a number,
    // so "1" gives B and "B" gives A.
    for (auto [value, slot] : { std::pair<juce::var, int> { -3, 0 }, { 1, 1 }, { 0, 0 }, { 2.5e300, 1 },
                                { std::numeric_limits<double>::quiet_NaN(), 0 }, { "1", 1 }, { "B", 0 } })
    {
        root.setProperty ("abSlot", value, nullptr);
        setState (p, currentChunk (root));
        EXPECT_EQ (p.abSlot, slot) << value.toString();
    }
}

TEST_F (StateChunk, CurrentLayoutClearsUndoOlderLayoutKeepsIt)
{
    QuorvaneProcessor source;
    setPlain (source, "quorvane", 80.0f);
    const auto saved = getState (source);

    // Records one undoable property change so canUndo is true. The ASSERT inside returns only from
    // this lambda, not from the test.
    auto makeUndoable = [] (QuorvaneProcessor& p)
    {
        p.undoManager.beginNewTransaction();
        p.apvts.state.setProperty ("scratch", juce::Random::getSystemRandom().nextInt(), &p.undoManager);
        ASSERT_TRUE (p.undoManager.canUndo());
    };

    QuorvaneProcessor current;
    makeUndoable (current);
    setState (current, saved);
    // Restoring the current layout clears the undo history.
    EXPECT_FALSE (current.undoManager.canUndo());
    EXPECT_EQ (plain (current, "quorvane"), 80.0f);

    QuorvaneProcessor older;
    makeUndoable (older);
    // c is 0, so slot A is active and paramsA gives quorvane 70.
    setState (older, Legacy::make (false, 0, 0, "A", "B", os8x, paramXml (70, 1), paramXml (10, 2)).b);
    EXPECT_TRUE (older.undoManager.canUndo());
    EXPECT_EQ (plain (older, "quorvane"), 70.0f);
}

TEST_F (StateChunk, DamagedCurrentChunksChangeNothing)
{
    QuorvaneProcessor source;
    juce::Random r (7);
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost (r.nextFloat());
    source.setAbSlot (1);
    source.setPresetNameInState ("Saved");
    const auto good = getState (source);

    QuorvaneProcessor p;
    setPlain (p, "InputGain", -5.0f);
    p.copyToOtherSlot();
    p.setPresetNameInState ("Live");
    p.undoManager.beginNewTransaction();
    p.apvts.state.setProperty ("scratch", 1, &p.undoManager);
    // The live state differs from good in slot, values, name and other slot, and has undo history,
    // so any partial restore would show.
    const auto before = getState (p);

    // A rejected chunk must leave the saved bytes, the slot and the undo history exactly as they
    // were.
    auto expectUnchanged = [&] (const Bytes& chunk, const std::string& what)
    {
        setState (p, chunk);
        EXPECT_EQ (getState (p), before) << what;
        EXPECT_EQ (p.abSlot, 0) << what;
        EXPECT_TRUE (p.undoManager.canUndo()) << what;
    };

    // Every truncation that keeps the magic, the magic alone included (it is
    // a current chunk with an unreadable tree, not an older one).
    for (size_t n = 4; n < good.size(); ++n)
        expectUnchanged (Bytes (good.begin(), good.begin() + (std::ptrdiff_t) n), "cut at " + std::to_string (n));

    auto trailing = good;
    trailing.push_back (0);
    // One extra zero after a valid tree counts as damage: the tree must fill the chunk exactly.
    expectUnchanged (trailing, "trailing byte");

    // 100000 nested levels: the framework's reader would run out of stack.
    Bytes deep { 'Q', 'R', 'V', '2' };
    // Each four-byte group opens one more level, so the body is about 400000 bytes.
    for (int i = 0; i < 100000; ++i)
        deep.insert (deep.end(), { 'n', 0, 0, 1 });
    deep.insert (deep.end(), { 'n', 0, 0, 0 });
    expectUnchanged (deep, "deep nesting");

    // Twenty bytes asking for two billion children.
    expectUnchanged (Bytes { 'Q', 'R', 'V', '2', 'Q', 'u', 'o', 'r', 'v', 'a', 'n', 'e', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f, 0 },
                     "gigantic child count");

    // Random bodies behind the magic (almost none of them is a tree).
    juce::Random noise (4242);
    // 300 random bodies of 0 to 199 bytes; the seed keeps the run repeatable.
    for (int i = 0; i < 300; ++i)
    {
        Bytes chunk { 'Q', 'R', 'V', '2' };
        const int n = noise.nextInt (200);
        for (int k = 0; k < n; ++k)
            chunk.push_back ((uint8_t) noise.nextInt (256));
        // A body that does parse may change the state, so only the ranges are checked here.
        setState (p, chunk);
        // Only the state may change, and only to values in range.
        for (auto* param : p.getParameters())
            EXPECT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f);
    }
}

TEST_F (StateChunk, NonFiniteParameterValuesNeverReachTheParameters)
{
    QuorvaneProcessor source;
    auto tree = readChunkTree (getState (source));
    auto parameterState = tree.getChildWithName ("QuorvaneV2");
    // Each child is a handle to the shared data, so setProperty edits the tree itself.
    for (auto child : parameterState)
    {
        if (child["id"].toString() == "quorvane")
            child.setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
        if (child["id"].toString() == "InputGain")
            child.setProperty ("value", 1.0e300, nullptr);
        if (child["id"].toString() == "OutputGain")
            child.setProperty ("value", -1.0e300, nullptr);
        if (child["id"].toString() == "ClipMode")
            child.setProperty ("value", "1e99999999999", nullptr); // text, with a huge exponent
    }

    // The framework restores from any child with an "id", whatever its type
    // (found by the state fuzzer).
    juce::ValueTree odd ("NotAParam");
    odd.setProperty ("id", "ClipKnee", nullptr);
    odd.setProperty ("value", -std::numeric_limits<double>::quiet_NaN(), nullptr);
    parameterState.appendChild (odd, nullptr);

    QuorvaneProcessor p;
    setPlain (p, "quorvane", 30.0f);
    // The live value 30 must not survive as a fallback for NaN.
    setState (p, currentChunk (tree));

    EXPECT_FALSE (std::isnan (plain (p, "quorvane")));
    EXPECT_EQ (plain (p, "quorvane"), 0.0f); // the default, as for a missing value
    // The huge values clamp to the range ends, 42 and -42.
    EXPECT_EQ (plain (p, "InputGain"), 42.0f);
    EXPECT_EQ (plain (p, "OutputGain"), -42.0f);
    EXPECT_FALSE (std::isnan (plain (p, "ClipKnee")));
    // The huge-exponent text clamps to the top of ClipMode's range.
    EXPECT_EQ (plain (p, "ClipMode"), 2.0f);
}

TEST_F (StateChunk, OlderLayoutTable)
{
    struct Case
    {
        const char* what;
        Bytes chunk;
        int slot;
        float quorvane, inputGain;
        bool otherValid;
        float otherQuorvane;
        float bypass;
        const char* presetName;
        float oversampling;
    };

    // Slot A's XML gives quorvane 25 and InputGain 3.5; slot B's gives 75 and -6.
    const std::string pa = paramXml (25, 3.5f), pb = paramXml (75, -6);
    const auto full = Legacy::make (true, 0, 1, "Alpha", "Beta", os8x, pa, pb).b;
    // 17 bytes: the leading int, the bypass byte and three ints, ending before the first string.
    const Bytes cutAfterInts (full.begin(), full.begin() + 17);

    // When the active text is not XML, the inactive slot's values go live and no other slot is
    // kept. When the inactive text is empty, the other slot is built from the live values, giving
    // quorvane 10. A chunk cut short applies only what came before the cut.
    const Case cases[] = {
        { "A active", Legacy::make (false, 0, 0, "Alpha", "Beta", os8x, pa, pb).b,
          0, 25, 3.5f, true, 75, 0, "Alpha", 3 },
        { "B active with c = 1 and d = 0", Legacy::make (true, 0, 1, "Alpha", "Beta", os8x, pa, pb).b,
          1, 75, -6, true, 25, 1, "Beta", 3 },
        { "c = 1 and d = 5 keeps A", Legacy::make (false, 5, 1, "Alpha", "Beta", os8x, pa, pb).b,
          0, 25, 3.5f, true, 75, 0, "Alpha", 3 },
        { "empty name leaves the current one", Legacy::make (false, 0, 1, "Alpha", "", os8x, pa, pb).b,
          1, 75, -6, true, 25, 0, "Current", 3 },
        { "two tickk: the last wins", Legacy::make (false, 0, 0, "", "", "<O><tickk namee=\"2X\"/><tickk namee=\"OFF\"/></O>", pa, pb).b,
          0, 25, 3.5f, true, 75, 0, "Current", 0 },
        { "tickk without namee", Legacy::make (false, 0, 0, "", "", "<O><tickk/></O>", pa, pb).b,
          0, 25, 3.5f, true, 75, 0, "Current", 4 },
        { "no tickk", Legacy::make (false, 0, 0, "", "", "<O><x/></O>", pa, pb).b,
          0, 25, 3.5f, true, 75, 0, "Current", 1 },
        { "active text not XML", Legacy::make (false, 0, 0, "", "", os8x, "garbage", pb).b,
          0, 75, -6, false, 0, 0, "Current", 3 },
        { "inactive text not XML", Legacy::make (false, 0, 0, "", "", os8x, pa, "").b,
          0, 25, 3.5f, true, 10, 0, "Current", 3 },
        { "0-byte chunk", Bytes {},
          0, 10, 1, false, 0, 0, "Current", 1 },
        { "3 bytes of the magic", Bytes { 'Q', 'R', 'V' },
          0, 10, 1, false, 0, 0, "Current", 1 },
        { "cut after the ints", cutAfterInts,
          1, 10, 1, false, 0, 1, "Current", 1 },
    };

    for (const auto& c : cases)
    {
        QuorvaneProcessor p;
        setPlain (p, "quorvane", 10.0f);
        setPlain (p, "InputGain", 1.0f);
        setPlain (p, "Oversampling", 2.0f);
        // Distinct live values, so a case that leaves them alone shows it.
        p.setPresetNameInState ("Current");

        setState (p, c.chunk);

        EXPECT_EQ (p.abSlot, c.slot) << c.what;
        EXPECT_EQ (plain (p, "quorvane"), c.quorvane) << c.what;
        EXPECT_EQ (plain (p, "InputGain"), c.inputGain) << c.what;
        EXPECT_EQ (p.otherSlot.isValid(), c.otherValid) << c.what;
        if (c.otherValid)
        {
            EXPECT_EQ ((double) p.otherSlot["quorvane"], (double) c.otherQuorvane) << c.what;
            // Nine properties, though the XML names only two ids.
            EXPECT_EQ (p.otherSlot.getNumProperties(), 9) << c.what;
        }
        EXPECT_EQ (plain (p, "Bypass"), c.bypass) << c.what;
        EXPECT_EQ (p.getCurrentPresetName(), c.presetName) << c.what;
        EXPECT_EQ (plain (p, "Oversampling"), c.oversampling) << c.what;
    }
}

TEST_F (StateChunk, OlderParamXmlSkipsUnknownIdsClampsAndSendsNoGestures)
{
    // Counts gesture begin and end notifications and ignores value changes.
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int count = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool) override { ++count; }
    } gestures;

    QuorvaneProcessor p;
    for (auto* param : p.getParameters())
        param->addListener (&gestures);

    // The XML parses as a whole, so the call succeeds although several entries are unusable.
    EXPECT_TRUE (p.applyLegacyParamXml ("<P><PARAM id=\"Nope\" value=\"5\"/><PARAM id=\"OutputGain\" value=\"99\"/>"
                                        "<PARAM id=\"quorvane\"/><PARAM id=\"ClipKnee\" value=\"nan\"/>"
                                        "<PARAM id=\"InputGain\" value=\"2.345\"/><param id=\"Clip\" value=\"1\"/>"
                                        "<PARAM id=\"ClipMode\" value=\"3e0000099999999999\"/></P>"));
    EXPECT_EQ (plain (p, "OutputGain"), 42.0f);
    EXPECT_EQ (plain (p, "quorvane"), 0.0f);           // missing value reads as 0
    EXPECT_FALSE (std::isnan (plain (p, "ClipKnee")));
    EXPECT_NEAR (plain (p, "InputGain"), 2.35f, 1e-4);  // snapped to 0.01 steps
    EXPECT_EQ (plain (p, "Clip"), 0.0f);               // tag names are exact
    EXPECT_EQ (plain (p, "ClipMode"), 2.0f);           // huge exponent: the top of the range
    // Restoring from older XML sets values without any begin or end gesture.
    EXPECT_EQ (gestures.count, 0);

    // Unclosed XML is refused, and even the parameter it names keeps its value.
    EXPECT_FALSE (p.applyLegacyParamXml ("<P><PARAM id=\"quorvane\" value=\"9\">"));
    EXPECT_EQ (plain (p, "quorvane"), 0.0f);

    // Nesting beyond the limit is refused as not XML.
    std::string deep;
    for (int i = 0; i < 50000; ++i) deep += "<a>";
    EXPECT_FALSE (p.applyLegacyParamXml (juce::String (deep)));

    for (auto* param : p.getParameters())
        param->removeListener (&gestures);
}

// The committed seed chunks double as fixtures of both layouts: they were
// written by a separate script from the formats alone, so they pin the
// format as stored in real projects, not as this code writes it.
TEST_F (StateChunk, CommittedFixturesRestore)
{
    // The fixtures are loaded from the source tree, found through QRV_SOURCE_DIR.
    const juce::File dir (juce::String (QRV_SOURCE_DIR) + "/tests/fuzz/corpus/state");
    // A failed load is reported, but the empty bytes are still returned and restored.
    auto load = [&] (const char* name)
    {
        juce::MemoryBlock mb;
        EXPECT_TRUE (dir.getChildFile (name).loadFileAsData (mb)) << name;
        auto* d = static_cast<const uint8_t*> (mb.getData());
        return Bytes (d, d + mb.getSize());
    };

    {
        QuorvaneProcessor p;
        p.undoManager.beginNewTransaction();
        // Gives the processor undo history so the restore can be seen to clear it.
        p.apvts.state.setProperty ("scratch", 1, &p.undoManager);
        setState (p, load ("current-slot-b-named"));
        EXPECT_EQ (p.abSlot, 1);
        EXPECT_EQ (p.getCurrentPresetName(), "Warm Bus");
        EXPECT_EQ (plain (p, "quorvane"), 64.0f);
        EXPECT_EQ (plain (p, "InputGain"), -3.5f);
        EXPECT_EQ (plain (p, "ClipMode"), 2.0f);
        ASSERT_TRUE (p.otherSlot.isValid());
        EXPECT_EQ ((double) p.otherSlot["ClipKnee"], 50.0);
        EXPECT_FALSE (p.otherSlot.hasProperty ("role"));
        EXPECT_FALSE (p.undoManager.canUndo());
    }
    {
        QuorvaneProcessor p;
        setPlain (p, "quorvane", 5.0f);
        setState (p, load ("current-default"));
        EXPECT_EQ (plain (p, "quorvane"), 0.0f);
        EXPECT_EQ (p.getCurrentPresetName(), "Default");
        EXPECT_FALSE (p.otherSlot.isValid());
    }
    {
        QuorvaneProcessor p;
        setState (p, load ("legacy-slot-b-bypass"));
        EXPECT_EQ (p.abSlot, 1);
        EXPECT_EQ (plain (p, "quorvane"), 64.0f);
        EXPECT_EQ (plain (p, "Bypass"), 1.0f);
        EXPECT_EQ (plain (p, "Oversampling"), 0.0f);
        EXPECT_EQ (p.getCurrentPresetName(), "Beta");
        ASSERT_TRUE (p.otherSlot.isValid());
        // The inactive slot is built from slot A's XML.
        EXPECT_EQ ((double) p.otherSlot["quorvane"], 0.0);
    }
    {
        QuorvaneProcessor p;
        setState (p, load ("legacy-slot-a"));
        EXPECT_EQ (p.abSlot, 0);
        EXPECT_EQ (plain (p, "Oversampling"), 2.0f);
        EXPECT_EQ (p.getCurrentPresetName(), "Alpha");
        EXPECT_EQ ((double) p.otherSlot["quorvane"], 64.0);
    }

    // Inputs the fuzzer once crashed or hung on: restoring them must simply
    // return, leaving values in range.
    for (const char* name : { "regression-legacy-invalid-utf8", "regression-legacy-xml-endless-loop",
                              "regression-nan-in-untyped-child", "regression-legacy-huge-exponent" })
    {
        QuorvaneProcessor p;
        // Each input must restore without crashing or hanging and leave every normalised value
        // within 0 to 1.
        setState (p, load (name));
        for (auto* param : p.getParameters())
            EXPECT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f) << name;
    }
}
