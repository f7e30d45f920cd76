// Expected values: tests/engine/patcher/expected_values.py.

#include "FakeEngine.h"
#include "PatcherTestInputs.h"
#include "patcher/PatcherDsp.h"
#include "patcher/Crossover.h"
#include "patcher/MidSideWidth.h"
#include "patcher/SoftClippingOverdrive.h"
#include "patcher/TableFill.h"
#include "patcher/ToneShaping.h"
#include "runtime/PatcherState.h"
#include "runtime/TagHash.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Kiln;
using testsupport::FakeEngine;

namespace
{
// The engine block length, used both for preparing and for splitting each run.
constexpr size_t block = 64;

// memcmp compares the bit patterns, so unlike == it tells -0.0 from 0.0 and matches a NaN with
// itself.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

// Within 1e-12 relative; an expected zero must come out exactly.
void expectRel (double actual, double expected, double tol = 1e-12)
{
    // A tolerance scaled by an expected 0 would be 0, so the zero case is checked with EXPECT_EQ.
    if (expected == 0.0)
        EXPECT_EQ (actual, 0.0);
    else
        EXPECT_NEAR (actual, expected, std::abs (expected) * tol) << "expected " << expected;
}

// For values through the overdrive's curve: within 1e-12 relative or 1e-14
// absolute, whichever is larger. Its whole exponent is raised by
// multiplication where the formula takes e^(k ln m); near zero (|x| below
// about 3e-4) the two differ by more than 1e-12 relative, though never by
// 1e-15 absolute. An expected zero must come out exactly (both give one).
void expectThroughPower (double actual, double expected)
{
    if (expected == 0.0)
        EXPECT_EQ (actual, 0.0);
    else
        EXPECT_NEAR (actual, expected, std::max (std::abs (expected) * 1e-12, 1e-14)) << "expected " << expected;
}

struct TopFixture : testing::Test
{
    // The flag lets one fixture skip the data-view update. Until that update, the table writer and
    // readers see no frames.
    explicit TopFixture (bool deliverDataViewUpdate = true)
    {
        top->setEngineAndParent (&engine, nullptr);
        top->initialize();
        // initialize runs before preparing, here at 48 kHz with 64-sample blocks.
        top->prepareToProcess (48000.0, block, false);
        if (deliverDataViewUpdate)
            top->processDataViewUpdate (0, 0.0);
    }
    ~TopFixture() override { top->destroy(); }

    // The poke data ref holds raw bytes. Read as doubles, they are the 512 table frames.
    const double* table() { return reinterpret_cast<const double*> (top->getPokeDataRef().data); }

    // Runs a patcher for `total` frames of a stereo input in engine blocks;
    // engine time moves as the engine would move it.
    template <typename Patcher>
    void run (Patcher& p, const std::vector<double>& inL, const std::vector<double>& inR,
              std::vector<double>& outL, std::vector<double>& outR)
    {
        const size_t total = inL.size();
        // Filling with -99 makes any sample that the patcher leaves unwritten stand out.
        outL.assign (total, -99.0);
        outR.assign (total, -99.0);
        for (size_t done = 0; done < total; done += block)
        {
            const size_t n = std::min (block, total - done);
            const double* ins[2] = { inL.data() + done, inR.data() + done };
            double* outs[2] = { outL.data() + done, outR.data() + done };
            p.process (ins, 2, outs, 2, n);
            // Each 64-sample block moves time by 64 × 1000 / 48000 = 1.333 ms, so events timed at
            // engine.now fall at a block start.
            engine.now += (double) n * 1000.0 / 48000.0;
        }
    }

    FakeEngine engine;
    TopPatcher* top = new TopPatcher();
};

struct FilledFixture : TopFixture
{
    // The fill runs once, so these tests start from a written table.
    FilledFixture() { top->runTableFill(); }
};
} // namespace

// ---------------------------------------------------------------------------
// Table fill

TEST_F (FilledFixture, TableHoldsTheSquareRootTriangle)
{
    ASSERT_NE (table(), nullptr);
    // 512 doubles × 8 bytes = 4096 bytes.
    EXPECT_EQ (top->getPokeDataRef().sizeInBytes, 4096u);
    struct Case { int frame; double value; };
    // These follow makeSquareRootTriangle. Frame 0 has fold 1, giving sqrt(0.003906) = 0.062498.
    // Frame 511 has fold 0, giving 0.
    const Case cases[] = {
        { 0, 0.06249799996799898 }, { 1, 0.08838551917593741 }, { 127, 0.7070841534074993 },
        { 128, 0.7098408272281893 }, { 254, 0.9980130259670963 }, { 255, 0.9999679994879836 },
        { 256, 0.9980130259670963 }, { 383, 0.7070841534074993 }, { 510, 0.06249799996799898 }, { 511, 0.0 },
    };
    for (const auto& c : cases)
        expectRel (table()[c.frame], c.value);

    // Frames 255 - d and 255 + d share fold 256 - d, so mirror entries are bit-equal, from frame
    // 255 out to frames 0 and 510.
    for (int d = 0; d <= 255; ++d)
        EXPECT_TRUE (sameBits (table()[255 - d], table()[255 + d])) << d;
    // Only frame 511 is zero.
    for (int k = 0; k < 511; ++k)
        EXPECT_GT (table()[k], 0.0) << k;
    EXPECT_TRUE (top->getPokeDataRef().touched);
}

TEST_F (FilledFixture, FillReportsThroughTheTopPatchersBoxes)
{
    const auto& tags = patcherTags();
    const auto values = engine.numMessagesFor (tags.valout, tagHash ("number_obj-19"));
    const auto indices = engine.numMessagesFor (tags.valout, tagHash ("number_obj-7"));
    // There is one report per fill step, 0..512. The last one reports index 512, past the table,
    // with value 0.
    ASSERT_EQ (values.size(), 513u);
    ASSERT_EQ (indices.size(), 513u);
    EXPECT_EQ (values.back().value, 0.0);
    EXPECT_EQ (indices.back().value, 512.0);
    EXPECT_EQ (top->getTableWriter().index, 512.0);
}

TEST_F (FilledFixture, SecondFillIsBitIdentical)
{
    std::vector<double> first (table(), table() + 512);
    // memcmp below compares the whole 512-frame table byte for byte.
    top->runTableFill(); // its step 0 writes at index 512, past the table: ignored
    EXPECT_EQ (std::memcmp (first.data(), table(), 512 * sizeof (double)), 0);
}

struct NoViewUpdateFixture : TopFixture
{
    NoViewUpdateFixture() : TopFixture (false) {}
};

TEST_F (NoViewUpdateFixture, BeforeTheDataViewUpdateNothingIsWrittenOrRead)
{
    top->runTableFill(); // the writer's view sees no frames yet
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ (table()[k], 0.0);

    auto& ms = top->getWidthStage();
    ms.setWidth (80.0);
    std::vector<double> in (block, 0.5), outL, outR;
    // The width stage reads through readers with no frames, which give 0 for every sample.
    run (ms, in, in, outL, outR);
    for (size_t i = 0; i < block; ++i)
        EXPECT_EQ (outL[i], 0.0);
    // The fake engine records exactly one data-ref update, with value 0, over this sequence.
    EXPECT_EQ (engine.dataRefUpdates, std::vector<std::int64_t> { 0 });
}

// ---------------------------------------------------------------------------
// Mid/side width

TEST_F (FilledFixture, WidthGainsAtAmountsInTheFunctionAndTheStage)
{
    // The amounts 0, 50 and 100 give the widths 64, 72 and 80 (the top
    // patcher's scale) and the table positions p. Both paths give the same
    // outputs: the plain function, on a table built from its formula, with a
    // fixed position and with a per-sample one, and the width stage, on the
    // table its fill wrote. Mono out for 0.5/0.5, left out for 0.5/-0.5
    // (right is its negative).
    auto& ms = top->getWidthStage();
    // The fixture's data-view update set both readers to the table's 512 frames.
    EXPECT_EQ (ms.getSideReader().lastFrameIndex, 511);
    EXPECT_EQ (ms.getMidReader().lastFrameIndex, 511);
    const auto built = testsupport::makeSquareRootTriangle();
    // The source holds the data, the last frame index 511 and one channel, the same layout that
    // readTable receives.
    const TableSource t { built.data(), 511, 1 };

    // The position is the width / 254: 64 gives 0.251969, 72 gives 0.283465 and 80 gives 0.314961.
    // mono = (0.5 + 0.5) × gM × 0.707107, so 0.703606 × 0.707107 = 0.497525. side = (0.5 + 0.5) ×
    // gS × 0.707107.
    struct Case { double width, p, gS, gM, mono, side; };
    const Case cases[] = {
        { 64.0, 0.25196850393700787, 0.7119165510092808, 0.7036056872705815, 0.4975245067088391, 0.5034011766345196 },
        { 72.0, 0.28346456692913385, 0.7547786324131737, 0.6574156605305879, 0.4648632154708024, 0.533709254429782 },
        { 80.0, 0.31496062992125984, 0.7953341396931588, 0.6077250524539187, 0.4297266386655331, 0.5623863375160105 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "width " << c.width << ", p " << c.p);
        expectRel (readTable (built.data(), 511, 1, c.p), c.gS);
        expectRel (readTable (built.data(), 511, 1, c.p + 0.5), c.gM);

        const std::vector<double> inL { 0.5, 0.5 }, inR { 0.5, -0.5 };
        std::vector<double> fixedL (2), fixedR (2), rampL (2), rampR (2), stageL, stageR;
        const double pos[2] = { c.p, c.p };
        // With nullptr positions, the fixed c.p is used for both samples.
        processMidSide (inL.data(), inR.data(), nullptr, c.p, t, t, fixedL.data(), fixedR.data(), 2);
        // Per-sample positions equal to c.p must give the same bits as the fixed position.
        processMidSide (inL.data(), inR.data(), pos, 0.0, t, t, rampL.data(), rampR.data(), 2);
        ms.setWidth (c.width); // ramp time 0: jumps
        run (ms, inL, inR, stageL, stageR);

        struct Path { const char* name; const std::vector<double>& l; const std::vector<double>& r; };
        const Path paths[] = { { "function", fixedL, fixedR }, { "stage", stageL, stageR } };
        for (const auto& path : paths)
        {
            SCOPED_TRACE (path.name);
            expectRel (path.l[0], c.mono);
            expectRel (path.r[0], c.mono);
            expectRel (path.l[1], c.side);
            expectRel (path.r[1], -c.side);
        }
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_TRUE (sameBits (fixedL[i], rampL[i])) << i;
            EXPECT_TRUE (sameBits (fixedR[i], rampR[i])) << i;
        }
    }
}

TEST_F (FilledFixture, StartUpRampReachesItsTargetExactlyAtSample4800)
{
    auto& ms = top->getWidthStage();
    // The event time 0 equals engine.now, so the offset is 0.
    ms.updateTime (0.0);
    // 100 ms is 4800 samples at 48 kHz.
    ms.setRampTime (100.0);
    ms.setWidth (80.0);

    const size_t total = 4800 + 2 * block;
    std::vector<double> in (total, 0.5), outL, outR;
    run (ms, in, in, outL, outR);

    // Right after start-up the position is 0: gM = table(0.5).
    expectRel (outL[0], (1.0 * 0.99899051272754) * 0.707107);
    const double steady = outL[total - 1];
    expectRel (steady, 0.4297266386655331);
    // Sample 4800 is the first to reach the target, the same as LineObject at 48 kHz.
    EXPECT_TRUE (sameBits (outL[4800], steady));
    EXPECT_FALSE (sameBits (outL[4799], steady));
    EXPECT_EQ (ms.getLine().rampTime, 0.0);

    // The ramp has ended, so a later value jumps: with the ramp time back at
    // 0 the line takes the value at once, for the whole block the event
    // falls in (the block is not split at the event).
    engine.now = 200.0;
    // This event falls 10 samples into the next block.
    ms.updateTime (200.0 + 10.0 / 48.0);
    ms.setWidth (64.0);
    // The line is idle straight after setWidth because the value is taken at once.
    EXPECT_TRUE (ms.getLine().isIdle());
    std::vector<double> in2 (block, 0.5);
    run (ms, in2, in2, outL, outR);
    // Every sample of the block carries width 64, including the 10 before the event's offset.
    for (size_t i = 0; i < block; ++i)
        expectRel (outL[i], 0.4975245067088391);
}

TEST_F (FilledFixture, SecondChangeDuringTheRampRampsFromWhereItStood)
{
    auto& ms = top->getWidthStage();
    ms.updateTime (0.0);
    ms.setRampTime (100.0);
    ms.setWidth (80.0);
    // 2400 samples is 50 ms, halfway through the ramp.
    std::vector<double> in (2400, 0.5), outL, outR;
    run (ms, in, in, outL, outR);
    const double before = outL.back();

    ms.updateTime (engine.now);
    ms.setWidth (64.0);
    std::vector<double> in2 (4800 + block, 0.5);
    run (ms, in2, in2, outL, outR);
    // The 1e-4 tolerance allows for the one step the ramp takes on its first sample.
    EXPECT_NEAR (outL[0], before, 1e-4); // continues from the position reached
    const double target = outL.back();
    expectRel (target, 0.4975245067088391);
    // The ramp time is still 100 ms, so the new target is reached at sample 4800 again.
    EXPECT_TRUE (sameBits (outL[4800], target)); // another full 100 ms
    EXPECT_FALSE (sameBits (outL[4799], target));
}

TEST_F (FilledFixture, WidthMessagesAndTags)
{
    auto& ms = top->getWidthStage();
    const auto& tags = patcherTags();
    ms.processNumMessage (tags.format, tagHash ("ms/number_obj-13"), 0.0, 0.0);
    // Format 0 makes the box drop the fraction, so 72.9 becomes 72 and the position is 72/254.
    ms.processNumMessage (tags.valin, tagHash ("ms/number_obj-13"), 0.0, 72.9);
    EXPECT_EQ (ms.getWidthBox().value, 72.0);
    expectRel (ms.getPosition(), 0.28346456692913385);
    // Box 21 feeds the line's ramp time.
    ms.processNumMessage (tags.valin, tagHash ("ms/number_obj-21"), 0.0, 100.0);
    EXPECT_EQ (ms.getLine().rampTime, 100.0);
    EXPECT_STREQ (ms.resolveTag (tagHash ("ms/number_obj-21")), "ms/number_obj-21");
    EXPECT_EQ (ms.resolveTag (tagHash ("nothing")), nullptr);
    EXPECT_STREQ (top->resolveTag (tagHash ("toneShaping/number_obj-22")), "toneShaping/number_obj-22");
    // The width stage returns nullptr for an unknown tag, while the top patcher returns an empty
    // string.
    EXPECT_STREQ (top->resolveTag (tagHash ("nothing")), "");
}

// ---------------------------------------------------------------------------
// Crossover histories

TEST_F (TopFixture, CrossoverHistoriesClearOnlyWhenTheyMust)
{
    auto& xo = top->getToneStage().getCrossover();
    // After initialize and prepare, each of the four crossover stages has its setup done.
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE (xo.getStage (s).setupDone);

    auto drive = [&]
    {
        std::vector<double> in (block, 0.25);
        std::vector<double> out[6];
        double* outs[6];
        for (int k = 0; k < 6; ++k) { out[k].resize (block); outs[k] = out[k].data(); }
        const double* ins[2] = { in.data(), in.data() };
        // Two inputs feed six outputs. The constant 0.25 input leaves the histories nonzero.
        xo.process (ins, 2, outs, 6, block);
    };
    auto cleared = [&]
    {
        for (int s = 0; s < 4; ++s)
        {
            const auto& st = xo.getStage (s);
            // Five history fields per stage must all be 0 for a stage to count as cleared.
            if (st.x1 != 0.0 || st.lowY1 != 0.0 || st.highY1 != 0.0 || st.x3 != 0.0 || st.highY3 != 0.0)
                return false;
        }
        return true;
    };

    drive();
    EXPECT_FALSE (cleared());
    expectRel (xo.getStage (0).a1, 2.952877199701409);
    expectRel (xo.getStage (2).gH, 0.4459029062228427);

    // The same rate and block size, without force, keep the histories.
    top->prepareToProcess (48000.0, block, false);
    EXPECT_FALSE (cleared()) << "same rate and size: kept";

    top->prepareToProcess (48000.0, block, true);
    EXPECT_TRUE (cleared()) << "forced";
    drive();
    top->prepareToProcess (44100.0, block, false);
    EXPECT_TRUE (cleared()) << "rate changed";
    drive();
    // After the switch to 44.1 kHz the coefficients are recomputed, so stage 1's a1 differs from
    // its 48 kHz value.
    expectRel (xo.getStage (1).a1, 2.948710096112555);
    top->prepareToProcess (44100.0, 2 * block, false);
    EXPECT_TRUE (cleared()) << "block size changed";
    EXPECT_EQ (xo.getNumOutputChannels(), 6u);
}

// ---------------------------------------------------------------------------
// Tone shaping

TEST_F (TopFixture, ToneStageIsSilentUntilItsGainsArrive)
{
    auto& tone = top->getToneStage();
    std::vector<double> in (4 * block, 0.5), outL, outR;
    // With no gains set, four blocks of input give silence on both channels.
    run (tone, in, in, outL, outR);
    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_EQ (outL[i], 0.0);
        ASSERT_EQ (outR[i], 0.0);
    }
}

TEST_F (TopFixture, ToneStageFixedGainTrimAndBandGains)
{
    auto& tone = top->getToneStage();
    // The fixed-gain stage starts at 1.174898 with no message.
    EXPECT_EQ (tone.getFixedGain().getGain(), 1.174898);

    const double trim = 1.035142166679344;
    tone.setTrim (trim);
    EXPECT_EQ (tone.getGains().trimLeft, trim);
    EXPECT_EQ (tone.getGains().trimRight, trim);
    // setTrim sets both trims and reports the value once through box 22.
    const auto reports = engine.numMessagesFor (patcherTags().valout, tagHash ("toneShaping/number_obj-22"));
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].value, trim);

    // Amount 0: unity bands, DC passes the low band only.
    tone.setMidGains (1.0);
    tone.setLowHighGains (1.0);
    // 48000 samples (one second) let the filters settle, so the last sample holds the DC response
    // within 1e-9.
    std::vector<double> in (48000, 0.5), outL, outR;
    run (tone, in, in, outL, outR);
    // DC passes only the low band: 0.5 × 1.174898 × low gain 1 × trim.
    EXPECT_NEAR (outL.back(), 0.5 * 1.174898 * trim, 1e-9);
    // Equal inputs on both sides give bit-equal outputs.
    EXPECT_TRUE (sameBits (outL.back(), outR.back()));

    // Amount 100: low and high +3 dB, mid +2 dB.
    tone.setMidGains (1.2589254117941673);
    tone.setLowHighGains (1.4125375446227544);
    EXPECT_EQ (tone.getGains().lowLeft, 1.4125375446227544);
    EXPECT_EQ (tone.getGains().highRight, 1.4125375446227544);
    EXPECT_EQ (tone.getGains().midLeft, 1.2589254117941673);
    run (tone, in, in, outL, outR);
    // Only the low gain of 1.4125 scales DC. The mid and high gains leave it alone.
    EXPECT_NEAR (outL.back(), 0.5 * 1.174898 * 1.4125375446227544 * trim, 1e-9);
}

TEST_F (TopFixture, ToneStageDisplayBoxDoesNotTouchTheTrims)
{
    auto& tone = top->getToneStage();
    const auto& tags = patcherTags();
    const auto id = tagHash ("toneShaping/number_obj-22");
    tone.setTrim (1.035142166679344);
    // A valin message to box 22 changes only the box; the trims keep their value.
    tone.processNumMessage (tags.valin, id, 0.0, 2.0);
    EXPECT_EQ (tone.getTrimBox().value, 2.0);
    EXPECT_EQ (tone.getGains().trimLeft, 1.035142166679344);

    // Format 2.7 is truncated to 2, so 1.035 is shown and reported as 1.0.
    tone.processNumMessage (tags.format, id, 0.0, 2.7);
    EXPECT_EQ (tone.getTrimBox().format, 2);
    tone.processNumMessage (tags.valin, id, 0.0, 1.035);
    EXPECT_EQ (tone.getTrimBox().value, 1.0);
    const auto reports = engine.numMessagesFor (tags.valout, id);
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back().value, 1.0);
}

TEST_F (TopFixture, ToneStagePresetHoldsTwoEmptyChildStates)
{
    PatcherState state;
    // The preset gains an __sps substate with Crossover and fixed.gain children, both empty.
    top->getToneStage().getPreset (state);
    EXPECT_FALSE (state.isEmpty());
    const PatcherState& constState = state;
    auto& children = constState.getSubState ("__sps");
    EXPECT_TRUE (children.getSubState ("Crossover").isEmpty());
    EXPECT_TRUE (children.getSubState ("fixed.gain").isEmpty());
}

// ---------------------------------------------------------------------------
// Soft-clipping overdrive

namespace
{
// Maps 0..100 linearly onto 0..80: 50 gives 40 and 100 gives 80. The stage then stores that / 100
// as its wet share (40 gives 0.4).
double wetForAmount (double amount) { return (80.0 - 0.0) * ((amount - 0.0) * (1.0 / 100.0)) + 0.0; }
} // namespace

TEST_F (TopFixture, ClipperIsSilentBeforeStartUp)
{
    auto& clip = top->getClipperStage();
    std::vector<double> in (block, 0.7), outL, outR;
    // Before setDial the clipper outputs 0.
    run (clip, in, in, outL, outR);
    for (size_t i = 0; i < block; ++i)
        ASSERT_EQ (outL[i], 0.0);
}

TEST_F (TopFixture, ClipperStartUpDialGivesMakeUpAndExponent)
{
    auto& clip = top->getClipperStage();
    // Dial 20 gives a make-up of 10^(2/20) = 1.2589254 (+2 dB) and an exponent of 10 on both
    // channels.
    clip.setDial (20.0);
    EXPECT_EQ (clip.getLeft().makeUp, 1.2589254117941673);
    EXPECT_EQ (clip.getRight().makeUp, 1.2589254117941673);
    EXPECT_EQ (clip.getLeft().k, 10.0);
    EXPECT_EQ (clip.getRight().k, 10.0);
    const auto shown = engine.numMessagesFor (patcherTags().valout, tagHash ("Quorvane_Pl_SoftClippingOverdrive/number_obj-13"));
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].value, 10.0); // the scale gave 10.4; the box holds 10
    EXPECT_EQ (clip.getBox (9).value, 20.0);
}

TEST_F (TopFixture, OverdriveCurveAtAmountsInTheFunctionAndTheStage)
{
    // At the start-up dial (exponent 10, make-up +2 dB) the amounts 50 and
    // 100 give the wet shares 0.4 and 0.8. Each case runs through the plain
    // channel function and through the clipper stage (right input the
    // left's negative, so the right output is the negative too).
    const double makeUp = 1.2589254117941673;
    auto& clip = top->getClipperStage();
    clip.setDial (20.0);
    struct Case { double amount, wet, dry, x, y; };
    const Case cases[] = {
        { 50.0, 0.4, 0.6, 0.0, 0.0 },
        { 50.0, 0.4, 0.6, 1e-06, 1.2546408311014244e-06 },
        { 50.0, 0.4, 0.6, 0.001, 0.0012542583817535756 },
        { 50.0, 0.4, 0.6, 0.1, 0.12176425784097844 },
        { 50.0, 0.4, 0.6, 0.5, 0.5464263395216877 },
        { 50.0, 0.4, 0.6, 1.0, 0.9784715451135605 },
        { 50.0, 0.4, 0.6, -1.0, -0.9784715451135605 },
        { 50.0, 0.4, 0.6, 10.0, 6.503570164717667 },
        { 50.0, 0.4, 0.6, -10.0, -6.503570164717667 },
        { 100.0, 0.8, 0.2, 0.0, 0.0 },
        { 100.0, 0.8, 0.2, 1e-06, 1.5092816622028486e-06 },
        { 100.0, 0.8, 0.2, 0.001, 0.0015085167635071517 },
        { 100.0, 0.8, 0.2, 0.1, 0.14352851568195688 },
        { 100.0, 0.8, 0.2, 0.5, 0.5928526790433754 },
        { 100.0, 0.8, 0.2, 1.0, 0.956943090227121 },
        { 100.0, 0.8, 0.2, -1.0, -0.956943090227121 },
        { 100.0, 0.8, 0.2, 10.0, 3.007140329435334 },
        { 100.0, 0.8, 0.2, -10.0, -3.007140329435334 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount << ", x " << c.x);
        // Starting at 123 makes an unwritten output fail the check.
        double out = 123.0;
        processOverdriveChannel (&c.x, &out, 1, 10.0, makeUp, c.wet, c.dry);
        expectThroughPower (out, c.y);

        clip.setWetAmount (wetForAmount (c.amount));
        std::vector<double> l { c.x }, r { -c.x }, outL, outR;
        run (clip, l, r, outL, outR);
        // The right input is -x and the right output is -y: the curve is odd.
        expectThroughPower (outL[0], c.y);
        expectThroughPower (outR[0], -c.y);
    }
    clip.setWetAmount (wetForAmount (50.0));
    EXPECT_EQ (clip.getLeft().wet, 0.4);
    EXPECT_EQ (clip.getLeft().dry, 0.6);
    // Box 7 shows the wet share × 100 = 40, and box 35 the dry share × 100 = 60.
    EXPECT_EQ (clip.getBox (7).value, 40.0);
    EXPECT_EQ (clip.getBox (35).value, 60.0);
}

TEST_F (TopFixture, OverdriveAtAmountZeroIsAnExactIdentity)
{
    // Both input sets, through the plain channel function (wet 0, dry 1)
    // and through the clipper stage at amount 0, come out exactly as they
    // went in, on the left and (negated) on the right.
    auto& clip = top->getClipperStage();
    clip.setDial (20.0);
    // Amount 0 gives wet 0 and dry 1.
    clip.setWetAmount (wetForAmount (0.0));
    std::vector<double> geometric;
    for (double m = 1e-9; m < 1e3; m *= 1.07)
        geometric.push_back (m);
    struct InputSet { const char* name; std::vector<double> left; };
    const InputSet sets[] = { { "sweep with extremes", testsupport::overdriveSweepInputs() }, { "1e-9 to 1e3", geometric } };
    for (const auto& set : sets)
    {
        SCOPED_TRACE (set.name);
        const auto& l = set.left;
        std::vector<double> r (l.size());
        std::transform (l.begin(), l.end(), r.begin(), [] (double x) { return -x; });

        std::vector<double> fnL (l.size()), fnR (r.size()), stageL, stageR;
        // The make-up of 1.2589 is still passed, yet every output must equal its input, so at wet
        // 0 the make-up does not scale the dry path.
        processOverdriveChannel (l.data(), fnL.data(), l.size(), 10.0, 1.2589254117941673, 0.0, 1.0);
        processOverdriveChannel (r.data(), fnR.data(), r.size(), 10.0, 1.2589254117941673, 0.0, 1.0);
        run (clip, l, r, stageL, stageR);
        for (size_t i = 0; i < l.size(); ++i)
        {
            // ASSERT stops at the first mismatch rather than flooding the log over thousands of
            // inputs.
            ASSERT_EQ (fnL[i], l[i]) << "function, left " << l[i];
            ASSERT_EQ (fnR[i], r[i]) << "function, right " << r[i];
            ASSERT_EQ (stageL[i], l[i]) << "stage, left " << l[i];
            ASSERT_EQ (stageR[i], r[i]) << "stage, right " << r[i];
        }
    }
}

TEST_F (TopFixture, ClipperBoxesByMessage)
{
    auto& clip = top->getClipperStage();
    const auto& tags = patcherTags();
    clip.setDial (20.0);
    // Sending 25 to box 13 leaves the exponent at 10, and the box reports 10.
    clip.processNumMessage (tags.valin, tagHash ("Quorvane_Pl_SoftClippingOverdrive/number_obj-13"), 0.0, 25.0);
    EXPECT_EQ (clip.getLeft().k, 10.0);
    const auto k = engine.numMessagesFor (tags.valout, tagHash ("Quorvane_Pl_SoftClippingOverdrive/number_obj-13"));
    EXPECT_EQ (k.back().value, 10.0);

    const auto dryId = tagHash ("Quorvane_Pl_SoftClippingOverdrive/number_obj-35");
    clip.processNumMessage (tags.format, dryId, 0.0, 3.0);
    // After format 3, 12.7 is shown as 12, and dry becomes 12/100 = 0.12 on both channels.
    clip.processNumMessage (tags.valin, dryId, 0.0, 12.7);
    EXPECT_EQ (clip.getBox (35).value, 12.0);
    EXPECT_EQ (engine.numMessagesFor (tags.valout, dryId).back().value, 12.0);
    EXPECT_EQ (clip.getLeft().dry, 0.12);
    EXPECT_EQ (clip.getRight().dry, 0.12);

    // A tag that belongs to no box changes nothing.
    clip.processNumMessage (tags.valin, tagHash ("somebody/else"), 0.0, 50.0);
    EXPECT_EQ (clip.getLeft().dry, 0.12);
}

// ---------------------------------------------------------------------------
// The whole chain

TEST_F (FilledFixture, ChainProcessesWithoutAllocating)
{
    // The setters run before the counting scope opens, so only the process calls are counted.
    top->getWidthStage().setRampTime (100.0);
    top->getWidthStage().setWidth (80.0);
    top->getToneStage().setTrim (1.035142166679344);
    top->getToneStage().setMidGains (1.2589254117941673);
    top->getToneStage().setLowHighGains (1.4125375446227544);
    top->getClipperStage().setDial (20.0);
    top->getClipperStage().setWetAmount (80.0);

    std::vector<double> l (block, 0.3), r (block, -0.1), outL (block), outR (block);
    const double* ins[2] = { l.data(), r.data() };
    double* outs[2] = { outL.data(), outR.data() };
    testsupport::AllocationCounter::Scope scope;
    // 100 blocks of 64 make 6400 samples, past the 4800 samples of the width ramp.
    for (int i = 0; i < 100; ++i) // crosses the end of the 100 ms ramp
        top->process (ins, 2, outs, 2, block);
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_TRUE (std::isfinite (outL[0]));
    EXPECT_NE (outL[0], 0.0);
    EXPECT_EQ (top->getSampleCounter(), 100 * block);
}

TEST_F (TopFixture, MissingChannelsReadSilenceAndWriteToTheDummy)
{
    auto& clip = top->getClipperStage();
    clip.setDial (20.0);
    clip.setWetAmount (0.0);
    std::vector<double> outL (block, 5.0);
    double* outs[1] = { outL.data() };
    // There are null inputs with 0 channels and one output array, where the stage has two.
    clip.process (nullptr, 0, outs, 1, block);
    // Wet 0 on silent input writes 0 over the 5.0 fill.
    for (double v : outL)
        EXPECT_EQ (v, 0.0);
}
