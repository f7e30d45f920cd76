// Expected values: tests/engine/patcher/expected_values.py and the small
// computations noted beside each table.

#include "FakeEngine.h"
#include "patcher/GeneratedPatcher.h"
#include "patcher/PatcherObjects.h"
#include "runtime/DataRef.h"
#include "runtime/DataView.h"
#include "runtime/TagHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Kiln;
using testsupport::FakeEngine;

namespace
{
// The smallest concrete patcher: the common members and nothing else.
struct BarePatcher : GeneratedPatcher
{
    // Each override does only what these tests need: no channels, and nothing to set up on
    // initialize.
    void initialize() override {}
    Index getNumInputChannels() const override { return 0; }
    Index getNumOutputChannels() const override { return 0; }
    void prepareToProcess (double rate, Index maxBlockSize, bool force) override
    {
        // prepareCommon receives the address of work, not its value, so it can put a new buffer
        // there when the block size grows. The preparing test shows that the old contents are kept
        // and the new tail is zeroed.
        prepareCommon (rate, maxBlockSize, force, { &work });
    }
    void process (const SampleValue* const*, Index, SampleValue* const*, Index, Index n) override
    {
        // The block length becomes the vector size, and updateTime clamps offsets against it (vs -
        // 1). The sample counter then moves on by the same n.
        vs = n;
        sampleCounter += n;
    }
    // These let tests set the vector size and move the sample counter directly, without calling
    // process.
    void setVectorSize (std::uint64_t n) { vs = n; }
    void advance (Index n) { sampleCounter += n; }
    SampleValue* work = nullptr;
    // Frees the buffer that prepareCommon placed in work.
    ~BarePatcher() override { freeSignalBuffer (work); }
};

struct ObjectFixture : testing::Test
{
    ObjectFixture()
    {
        // With no parent, outgoing number and list messages land in the fake engine's recorded
        // lists, where the tests read them back.
        patcher.setEngineAndParent (&engine, nullptr);
        // At 48 kHz one millisecond is 48 samples, which the timing cases below rely on. The
        // blocks are 64 samples.
        patcher.prepareToProcess (48000.0, 64, false);
    }

    // Runs the line for `total` samples in blocks of the patcher's size.
    std::vector<double> runLine (LineObject& line, size_t total)
    {
        std::vector<double> out (total);
        size_t done = 0;
        while (done < total)
        {
            // The last block may be shorter than 64. For example, 4864 samples run as 76 full
            // blocks.
            const size_t n = std::min<size_t> (64, total - done);
            line.process (patcher, out.data() + done, n);
            // Advancing after each block means the next call sees the patcher's time moved by n
            // samples, as in a real run.
            patcher.advance (n);
            done += n;
        }
        return out;
    }

    FakeEngine engine;
    BarePatcher patcher;
};
} // namespace

TEST_F (ObjectFixture, UpdateTimeTurnsEventTimesIntoClampedSampleOffsets)
{
    // Each case follows offset = (time - now) × 48 samples per ms, rounded and then held within
    // 0..vs-1. For example, 0.5 ms gives 24, 0.3 ms gives 14.4 and so 14, and 10 ms gives 480,
    // which is clamped to 63.
    struct Case { double now, time; std::uint64_t vs; std::int64_t offset; };
    const Case cases[] = {
        { 1000.0, 1010.0, 64, 63 },   // 480 samples ahead: clamped to vs - 1
        { 1000.0, 999.0, 64, 0 },     // before the block: 0
        { 0.0, 0.5, 64, 24 },
        { 0.0, 0.5, 0, 0 },           // no block: 0
        { 0.0, 0.03125, 64, 2 },      // 1.5 samples rounds away from zero
        { 0.0, 0.3, 64, 14 },         // 14.4
        { 0.0, 1e300, 64, 63 },
        { 0.0, std::numeric_limits<double>::quiet_NaN(), 64, 0 },
    };
    for (const auto& c : cases)
    {
        engine.now = c.now;
        patcher.setVectorSize (c.vs);
        patcher.updateTime (c.time);
        EXPECT_EQ (patcher.getSampleOffset(), c.offset) << c.time << " vs " << c.vs;
        // NaN never equals itself, so the stored-time check is skipped for the NaN case only.
        if (c.time == c.time)
        {
            EXPECT_EQ (patcher.getCurrentTimeMs(), c.time);
        }

        // The engine's own time, given or fetched, is offset 0.
        patcher.updateTime (c.time);
        // The updateTime call just before this leaves a nonzero offset in place. The checks below
        // therefore show that updateTimeToEngine resets the offset to 0 and the time to
        // engine.now.
        patcher.updateTimeToEngine();
        EXPECT_EQ (patcher.getSampleOffset(), 0) << c.now << " vs " << c.vs;
        EXPECT_EQ (patcher.getCurrentTimeMs(), c.now);
    }
}

TEST_F (ObjectFixture, PreparingGrowsBuffersAndStoresRateOnlyOnChange)
{
    EXPECT_EQ (patcher.getMaxBlockSize(), 64u);
    EXPECT_EQ (patcher.getSampleRate(), 48000.0);
    // Preparing at 48000 stores the period as exactly 1/48000.
    EXPECT_EQ (patcher.getSamplePeriod(), 1.0 / 48000.0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (patcher.work[i], 0.0);
    // A marker at the last old index shows whether growing to 128 copies the old contents or
    // replaces them.
    patcher.work[63] = 7.0;
    patcher.prepareToProcess (48000.0, 128, false);
    EXPECT_EQ (patcher.work[63], 7.0); // contents kept
    for (int i = 64; i < 128; ++i)
        EXPECT_EQ (patcher.work[i], 0.0); // new part zeroed
    EXPECT_EQ (patcher.getVectorSize(), 128u);

    BarePatcher fresh;
    EXPECT_EQ (fresh.getSampleRate(), 44100.0);
    // A patcher that was never prepared reports 44100 and a period given to ten digits, which is
    // not 1/44100 = 2.2675736961451e-05.
    EXPECT_EQ (fresh.getSamplePeriod(), 2.267573696e-05);
    // The rate equals the default and the block size is 0. Even with force set, the ten-digit
    // period stays, so it is not recomputed.
    fresh.prepareToProcess (44100.0, 0, true); // force alone stores nothing
    EXPECT_EQ (fresh.getSamplePeriod(), 2.267573696e-05);
}

TEST_F (ObjectFixture, NumberBoxFormatsAndClamps)
{
    const auto& tags = patcherTags();
    NumberBox box;
    box.id = tagHash ("number_obj-1");

    // The default format keeps the fraction.
    EXPECT_EQ (box.set (patcher, 2.7), 2.7);
    box.format = clampFormat (2.0);
    // clampFormat(2.0) gives format 2, which drops the fraction toward zero: 2.7 becomes 2 and
    // -2.7 becomes -2.
    EXPECT_EQ (box.set (patcher, 2.7), 2.0);
    EXPECT_EQ (box.set (patcher, -2.7), -2.0);
    EXPECT_EQ (box.value, -2.0);

    // Every set call reports valout with the value after formatting, so there are three reports in
    // call order.
    const auto reports = engine.numMessagesFor (tags.valout, box.id);
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_EQ (reports[0].value, 2.7);
    EXPECT_EQ (reports[1].value, 2.0);
    EXPECT_EQ (reports[2].value, -2.0);

    // clampFormat holds the format within 0..6 and drops any fraction.
    EXPECT_EQ (clampFormat (9.0), 6);
    EXPECT_EQ (clampFormat (-1.0), 0);
    EXPECT_EQ (clampFormat (2.7), 2);

    NumberBox clamped;
    clamped.hasMinimum = clamped.hasMaximum = true;
    clamped.minimum = clamped.maximum = 10.0;
    // With minimum and maximum both 10, any input comes out as 10.
    EXPECT_EQ (clamped.set (patcher, 10.4), 10.0);
    EXPECT_EQ (clamped.set (patcher, -3.0), 10.0);

    NumberBox ranged;
    ranged.hasMinimum = ranged.hasMaximum = true;
    ranged.minimum = 0.5;
    ranged.maximum = 4.5;
    ranged.format = 0;
    // 0.7 -> whole 0 -> clamped again to 0.5; 9 -> 4.5 -> whole 4
    EXPECT_EQ (ranged.set (patcher, 0.7), 0.5);
    EXPECT_EQ (ranged.set (patcher, 9.0), 4.0);

    // announce sets the format to 6 and sends one setup message carrying 1.
    box.announce (patcher);
    EXPECT_EQ (box.format, 6);
    const auto setup = engine.numMessagesFor (tags.setup, box.id);
    ASSERT_EQ (setup.size(), 1u);
    EXPECT_EQ (setup[0].value, 1.0);
}

TEST (Scale, MapsWithAndWithoutCurve)
{
    Scale s;
    s.inputLow = 0; s.inputHigh = 100; s.outputLow = 64; s.outputHigh = 80;
    // The map is linear. For 50: 50/100 = 0.5, and 0.5 × (80 - 64) + 64 = 72. For 150: 1.5 gives
    // 88. For -25: -0.25 gives 60.
    const auto& out = s.receive (list { 50.0, 150.0, -25.0 });
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[0], 72.0);
    EXPECT_EQ (out[1], 88.0); // no clamp
    EXPECT_EQ (out[2], 60.0);
    // lastInput keeps the whole received list.
    EXPECT_EQ (s.lastInput.size(), 3u);

    Scale flat;
    flat.inputLow = flat.inputHigh = 5.0; flat.outputLow = 3.0; flat.outputHigh = 9.0;
    // With equal input bounds the input span is zero, and any input maps to outputLow.
    EXPECT_EQ (flat.map (5.0), 3.0);
    EXPECT_EQ (flat.map (-100.0), 3.0);

    Scale curve;
    curve.exponent = 2.0;
    // With the default 0..1 ranges the power keeps the sign: -0.5 squared gives -0.25.
    EXPECT_EQ (curve.map (-0.5), -0.25);
    EXPECT_EQ (curve.map (0.5), 0.25);
    curve.outputLow = 1.0; curve.outputHigh = 2.0;
    EXPECT_EQ (curve.map (1e200), 1.0);  // an infinite power counts as 0
    EXPECT_EQ (curve.map (-1e200), 1.0);

    Scale empty;
    // An empty list gives an empty output, and firstOrZero on it gives 0.
    EXPECT_EQ (empty.receive (list()).size(), 0u);
    EXPECT_EQ (firstOrZero (empty.lastOutput), 0.0);
}

TEST_F (ObjectFixture, LineRampsBySteppingAndLandsExactly)
{
    // A separate 44.1 kHz patcher makes 100 ms equal 4410 samples, with a step of 1/4410.
    BarePatcher p441;
    p441.setEngineAndParent (&engine, nullptr);
    p441.prepareToProcess (44100.0, 64, false);

    LineObject line;
    line.rampTime = 100.0;
    line.receiveNumber (p441, 1.0);

    std::vector<double> out (4480);
    for (size_t done = 0; done < out.size(); done += 64)
    {
        line.process (p441, out.data() + done, 64);
        p441.advance (64);
    }
    // The expected values are built by repeated addition, so exact equality holds only if the line
    // accumulates its step the same way.
    const double step = 0.00022675736961451248; // 1 / 4410
    double expected = 0.0;
    for (size_t i = 0; i < 4410; ++i)
    {
        ASSERT_EQ (out[i], expected) << i;
        expected += step;
    }
    // After 4410 additions the sum is not exactly 1, so the line reaches the target by taking it
    // as is.
    EXPECT_NE (out[4409], 1.0);
    EXPECT_EQ (out[4410], 1.0); // the 4411th sample is the target exactly
    EXPECT_EQ (out[4479], 1.0);
    EXPECT_EQ (line.rampTime, 0.0); // reset when the list ran empty
    EXPECT_TRUE (line.isIdle());

    // From now on a single value jumps.
    line.receiveNumber (p441, 0.5);
    double after[4];
    // The ramp time is now 0, so 0.5 is output from the first sample.
    line.process (p441, after, 4);
    for (double v : after)
        EXPECT_EQ (v, 0.5);
}

TEST_F (ObjectFixture, LineAtFortyEightKilohertzFirstEqualsItsTargetAtSample4800)
{
    LineObject line;
    line.rampTime = 100.0;
    line.receiveNumber (patcher, 0.3);
    const auto out = runLine (line, 4864);
    size_t firstExact = 0;
    while (firstExact < out.size() && out[firstExact] != 0.3)
        ++firstExact;
    // 4800 samples is 100 ms at 48 kHz. No earlier accumulated value equals 0.3 exactly.
    EXPECT_EQ (firstExact, 4800u);
}

TEST_F (ObjectFixture, LineWithZeroTimeTakesOneSample)
{
    LineObject line;
    // The list holds the target and then the time. With time 0, sample 0 still holds the old value
    // 0 and the target starts at the next sample.
    line.receive (patcher, list { 1.0, 0.0 });
    double out[3];
    line.process (patcher, out, 3);
    EXPECT_EQ (out[0], 0.0);
    EXPECT_EQ (out[1], 1.0);
    EXPECT_EQ (out[2], 1.0);
}

TEST_F (ObjectFixture, LineRetargetsFromTheValueReached)
{
    LineObject line;
    line.rampTime = 100.0;
    line.receiveNumber (patcher, 1.0);
    runLine (line, 2400);

    // A new target at the start of the block at sample 2400 (keep-ramp 0:
    // the ramp time is still 100 ms because the list never ran empty).
    engine.now = 50.0;
    // The event time equals engine.now, so the offset is 0.
    patcher.updateTime (50.0);
    line.receiveNumber (patcher, 0.0);
    const auto out = runLine (line, 4864);
    // Worked through: the target is 1 with 2400 samples left at a step of 1/4800, so 1 - 2400/4800
    // = 0.5 exactly.
    EXPECT_EQ (out[0], 0.5); // t - (e - now) * s, not the accumulated sum
    EXPECT_EQ (out[1], 0.5 + (0.0 - 0.5) / 4800.0);
    EXPECT_NE (out[4799], 0.0);
    EXPECT_EQ (out[4800], 0.0);
    EXPECT_EQ (line.rampTime, 0.0);
}

TEST_F (ObjectFixture, LineEventInsideABlockStartsAtItsOffset)
{
    LineObject line;
    line.currentValue = 0.25;
    line.rampTime = 1.0; // 48 samples
    engine.now = 0.0;
    // (10/48 ms - 0) × 48 samples per ms gives an offset of 10.
    patcher.updateTime (10.0 / 48.0); // offset 10
    ASSERT_EQ (patcher.getSampleOffset(), 10);
    line.receiveNumber (patcher, 1.25);
    const auto out = runLine (line, 64);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (out[(size_t) i], 0.25);
    // The ramp adds 1.0 over 48 samples starting after sample 10, so it reaches 1.25 at 10 + 48 =
    // 58.
    EXPECT_EQ (out[10], 0.25);
    EXPECT_EQ (out[11], 0.25 + 1.0 / 48.0);
    EXPECT_EQ (out[58], 1.25);
}

TEST_F (ObjectFixture, EmptyListLeavesTheLineAlone)
{
    LineObject line;
    line.currentValue = 0.7;
    // An empty list starts nothing and leaves the value untouched.
    line.receive (patcher, list());
    EXPECT_TRUE (line.isIdle());
    EXPECT_EQ (line.currentValue, 0.7);
}

TEST_F (ObjectFixture, DialMapsItsInputs)
{
    // message box value, stored value, output (expected_values.py, "dial")
    struct Case { double in, stored, out; };
    // The stored values equal the input × 128/157, held within 0..128 (for 20: 2560/157 =
    // 16.3057). The outputs fit the stored value × 156/128 rounded (16.3057 gives 19.87, so 20).
    const Case cases[] = {
        { 20.0, 16.305732484076433, 20 },
        { 101.0, 82.343949044586, 100 },
        { 3.0, 2.4458598726114653, 3 },
        { 157.0, 128.0, 156 },
        { 200.0, 128.0, 156 },
        { -5.0, 0.0, 0 },
    };
    Dial dial;
    dial.id = tagHash ("dial_obj-15");
    for (const auto& c : cases)
    {
        // The list is cleared for each case, so only the message from that one input is counted.
        engine.numMessages.clear();
        EXPECT_EQ (dial.input (patcher, c.in), c.out) << c.in;
        EXPECT_EQ (dial.value, c.stored);
        ASSERT_EQ (engine.numMessages.size(), 1u);
        EXPECT_EQ (engine.numMessages[0].value, c.stored); // reports the stored value
        EXPECT_EQ (engine.numMessages[0].tag, patcherTags().valout);
    }
}

TEST_F (ObjectFixture, MessageBoxReportsItsContent)
{
    MessageBox box;
    box.id = tagHash ("message_obj-16");
    // setNumber sends listout with the one-element list and keeps it as content.
    box.setNumber (patcher, 20.0);
    ASSERT_EQ (engine.listMessages.size(), 1u);
    EXPECT_EQ (engine.listMessages[0].tag, patcherTags().listout);
    EXPECT_EQ (engine.listMessages[0].values, std::vector<double> { 20.0 });
    EXPECT_EQ (firstOrZero (box.content), 20.0);
}

namespace
{
struct Table
{
    Table (size_t frames, size_t channels = 1)
    {
        view = new Float64Buffer (&ref);
        // The byte size is frames × channels × 8, so 512 frames give 4096 bytes and 0 frames give
        // an empty view.
        ref.requestedSizeInBytes = frames * channels * sizeof (double);
        view->requestedChannels = channels;
        view->allocateIfNeeded();
    }
    DataRef ref;
    DataViewRef<double, Float64Buffer> view;
};
} // namespace

TEST (TableWriter, WritesOnlyInsideTheTable)
{
    Table t (512);
    ASSERT_EQ (t.view->getFrames(), 512u);
    TableWriter w;
    w.view = t.view;

    // Index 3.9 writes frame 3, so the index is truncated. The write sets touched on the data ref.
    w.setIndex (3.9);
    w.setValue (0.75);
    EXPECT_EQ (t.view->getData()[3], 0.75);
    EXPECT_TRUE (t.ref.touched);

    t.ref.touched = false;
    // Each of 512 (one past the last frame), -1, NaN and 1e30 is rejected: nothing is written and
    // touched stays false.
    for (double bad : { 512.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e30 })
    {
        w.setIndex (bad);
        w.setValue (9.0);
    }
    EXPECT_FALSE (t.ref.touched);
    for (size_t i = 0; i < 512; ++i)
        EXPECT_EQ (t.view->getData()[i], i == 3 ? 0.75 : 0.0);

    w.setIndex (5.0);
    // Channel 1 is past the table's only channel, so nothing is written.
    w.channel = 1.0; // one channel only
    w.setValue (9.0);
    EXPECT_EQ (t.view->getData()[5], 0.0);

    w.channel = 0.0;
    // mix blends the new value with the old: 1 × (1 - 0.25) + 2 × 0.25 = 1.25.
    w.mix = 0.25;
    t.view->getData()[5] = 2.0;
    w.setValue (1.0);
    EXPECT_EQ (t.view->getData()[5], 1.0 * (1.0 - 0.25) + 2.0 * 0.25);

    TableWriter empty;
    // With no view, only valueInput is stored.
    empty.setValue (1.0); // no view: nothing happens
    EXPECT_EQ (empty.valueInput, 1.0);
}

TEST (TableReader, FollowsTheViewsFramesAndWraps)
{
    Table t (512);
    TableReader r;
    r.view = t.view;
    // lastFrameIndex starts at 0 and follows the view only after updateFrames.
    EXPECT_EQ (r.lastFrameIndex, 0);
    r.updateFrames();
    EXPECT_EQ (r.lastFrameIndex, 511);
    double* d = t.view->getData();
    d[510] = 1.0;
    d[511] = 3.0;
    d[0] = 10.0;
    // 0.999 * 511 = 510.489: between frames 510 and 511
    EXPECT_DOUBLE_EQ (r.read (0.999), (511.0 * 0.999 - 510.0) * 2.0 + 1.0);
    // Positions wrap by whole units, so 1.999 and -0.001 read the same as 0.999.
    EXPECT_NEAR (r.read (1.999), r.read (0.999), 1e-9);
    EXPECT_NEAR (r.read (-0.001), r.read (0.999), 1e-9);
    d[127] = 4.0; d[128] = 6.0; d[383] = 5.0; d[384] = 9.0;
    EXPECT_EQ (r.read (1.25), r.read (0.25));  // 0.25 * 511 = 127.75
    // 127.75 lies between 4 and 6, giving 4 + 0.75 × 2 = 5.5. Likewise 383.25 gives 5 + 0.25 × 4 =
    // 6.
    EXPECT_EQ (r.read (0.25), 5.5);
    EXPECT_EQ (r.read (-0.25), r.read (0.75)); // 383.25
    EXPECT_EQ (r.read (0.75), 6.0);

    Table none (0);
    TableReader empty;
    empty.view = none.view;
    empty.updateFrames();
    // A view with no frames gives -1, and read then returns 0.
    EXPECT_EQ (empty.lastFrameIndex, -1);
    EXPECT_EQ (empty.read (0.5), 0.0);
}
