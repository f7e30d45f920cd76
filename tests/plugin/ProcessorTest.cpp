/*
 * Unit tests for the processor's host-facing behaviour: its parameter table and text conversion,
 * how the oversampling choice shrinks at high rates, what preparing sets up, which bus layouts it
 * accepts, how host blocks are cut into engine chunks, how mono and stereo are fed to the engine,
 * how an oversampling change is applied later on the message thread, that processing never
 * allocates, and silence before preparation. The fixture installs a RecordingSoundEngine factory
 * in SetUp, so each processor built inside a test owns a recorder. The helpers then read that
 * recorder's call log. TearDown clears the factory again, so a factory a test installs does not
 * outlast it.
 */
#include "QuorvaneProcessor.h"
#include "RecordingSoundEngine.h"
#include "AllocationCounter.h"
#include <gtest/gtest.h>

namespace
{
    using Kind = RecordingSoundEngine::CallKind;

    // A sound engine that writes fixed values to each side and remembers
    // what it was fed, so the mono rules can be seen from both ends.
    class ProbeEngine : public SoundEngine
    {
    public:
        // Reserving 65536 samples per side lets the 100 frames the layout test feeds be recorded
        // by push_back without growing either vector.
        ProbeEngine() { seenLeft.reserve (1 << 16); seenRight.reserve (1 << 16); }
        void prepareToProcess (double, int, bool) override {}
        ParameterIndex getParameterIndexForId (const char*) override { return 0; }
        void setParameterValue (ParameterIndex, double, double) override {}
        // Stores every input frame of both sides and writes a constant 0.25 left and 0.75 right.
        // It ignores the channel counts and always reads in[1], so it relies on the processor
        // always handing it two input sides.
        void process (const double* const* in, int, double* const* out, int, int frames) override
        {
            for (int i = 0; i < frames; ++i)
            {
                seenLeft.push_back (in[0][i]);
                seenRight.push_back (in[1][i]);
                out[0][i] = 0.25;
                out[1][i] = 0.75;
            }
        }
        // These hold every frame fed across all process calls, in order, so chunk boundaries do
        // not show in them.
        std::vector<double> seenLeft, seenRight;
    };

    class ProcessorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Every QuorvaneProcessor built after this gets a RecordingSoundEngine, which is what
            // recorder() assumes.
            setSoundEngineFactory ([] { return std::make_unique<RecordingSoundEngine>(); });
        }
        void TearDown() override { setSoundEngineFactory ({}); }

        // The reference dynamic_cast throws std::bad_cast if the engine is not a recorder, for
        // example after a test has installed the ProbeEngine factory.
        static RecordingSoundEngine& recorder (QuorvaneProcessor& p)
        {
            return dynamic_cast<RecordingSoundEngine&> (p.audioPath.getEngine());
        }

        // Converts a plain value to the normalised range and sets it through the host-notifying
        // path. The oversampling tests show that this path is what makes an Oversampling change
        // leave an update pending.
        static void setPlain (QuorvaneProcessor& p, const char* id, float value)
        {
            auto* param = p.apvts.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        // Gives the processor the rate and block size, as a host does, before calling
        // prepareToPlay with the same figures.
        static void prepare (QuorvaneProcessor& p, double rate, int block)
        {
            p.setRateAndBufferSizeDetails (rate, block);
            p.prepareToPlay (rate, block);
        }

        // Keeps only the process calls' frame counts, in call order, so tests can compare how a
        // host block was chunked.
        static std::vector<int> processFrames (RecordingSoundEngine& engine)
        {
            std::vector<int> frames;
            for (auto& c : engine.getCalls())
                if (c.kind == Kind::process)
                    frames.push_back (c.numFrames);
            return frames;
        }

        static int count (RecordingSoundEngine& engine, Kind kind)
        {
            int n = 0;
            for (auto& c : engine.getCalls())
                n += c.kind == kind ? 1 : 0;
            return n;
        }

        // Keeps JUCE's GUI subsystem initialised for the whole lifetime of each fixture test.
        juce::ScopedJuceInitialiser_GUI juceInit;
    };

    // Counts only the notices whose details flag a latency change. onLatency lets a test take a
    // reading at the moment the notice arrives.
    struct LatencyNotices : juce::AudioProcessorListener
    {
        std::function<void()> onLatency;
        int latencyNotices = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            if (d.latencyChanged)
            {
                ++latencyNotices;
                if (onLatency)
                    onLatency();
            }
        }
    };

    // Builds the reference latency the processor must report. It is a two-channel juce
    // Oversampling with the given number of 2x stages, equiripple half-band FIR filters, maximum
    // quality and integer latency, initialised for 512 samples. Zero stages means no oversampler
    // and a latency of 0.
    int ownOversamplerLatency (int stages)
    {
        if (stages == 0)
            return 0;
        juce::dsp::Oversampling<float> os (2, (size_t) stages,
                                           juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        os.initProcessing (512);
        return (int) os.getLatencyInSamples();
    }
}

//==============================================================================
TEST_F (ProcessorTest, DeclaresTheTenParametersInHostOrder)
{
    using Category = juce::AudioProcessorParameter::Category;
    struct Expected
    {
        const char* id; int versionHint; const char* name; float start, end, interval, defaultValue;
        const char* label; Category category; bool automatable; juce::StringArray choices;
    };
    // The rows are in host order: row i is checked against params[i], so reordering parameters
    // breaks the test. Only the last four carry version hint 2. Oversampling is the only one that
    // is not automatable, and its default of 3 is "8x".
    const Expected table[] = {
        { "AutoGainComp", 1, "Automatic Gain Compensation", 0, 1, 1, 1, "", Category::genericParameter, true, {} },
        { "Link", 1, "Link", 0, 1, 1, 0, "", Category::genericParameter, true, {} },
        { "Bypass", 1, "Bypass", 0, 1, 1, 0, "", Category::genericParameter, true, {} },
        { "InputGain", 1, "Input Gain", -42, 42, 0.01f, 0, "dB", Category::inputGain, true, {} },
        { "OutputGain", 1, "Output Gain", -42, 42, 0.01f, 0, "dB", Category::outputGain, true, {} },
        { "quorvane", 1, "Effect Amount", 0, 100, 1, 0, "%", Category::genericParameter, true, {} },
        { "Oversampling", 2, "Oversampling", 0, 4, 1, 3, "", Category::genericParameter, false, { "Off", "2x", "4x", "8x", "16x" } },
        { "Clip", 2, "Clip", 0, 1, 1, 0, "", Category::genericParameter, true, {} },
        { "ClipMode", 2, "Clip Mode", 0, 2, 1, 0, "", Category::genericParameter, true, { "Digital", "Transformer", "Diode" } },
        { "ClipKnee", 2, "Clip Softness", 0, 100, 1, 50, "%", Category::genericParameter, true, {} },
    };

    QuorvaneProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        const auto& e = table[i];
        SCOPED_TRACE (e.id);
        // Every parameter must be a RangedAudioParameter. Otherwise the cast gives null and the
        // assertion ends that row.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), juce::String (e.id));
        EXPECT_EQ (param->getVersionHint(), e.versionHint);
        EXPECT_EQ (param->getName (100), juce::String (e.name));
        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is compared in plain units, converted back from the normalised default.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), e.defaultValue);
        EXPECT_EQ (param->getLabel(), juce::String (e.label));
        EXPECT_EQ (param->getCategory(), e.category);
        EXPECT_EQ (param->isAutomatable(), e.automatable);
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_FALSE (param->isOrientationInverted());
        if (! e.choices.isEmpty())
        {
            // Only rows that list choices reach this cast, and those parameters are expected to be
            // AudioParameterChoice.
            EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (param)->choices, e.choices);
        }
        // The live value starts at the default.
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (e.id)->load(), e.defaultValue);
    }

    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("Bypass"));
    EXPECT_EQ (p.apvts.state.getType().toString(), juce::String ("QuorvaneV2"));
    EXPECT_EQ (p.apvts.undoManager, &p.undoManager);
    // Before any prepareToPlay the maximum block is 512 and the last applied oversampling index is
    // -1, which stands for none applied yet.
    EXPECT_EQ (p.getMaxBlockSize(), 512);
    EXPECT_EQ (p.getLastOversamplingIndex(), -1);
    EXPECT_EQ (p.abSlot, 0);
    EXPECT_FALSE (p.otherSlot.isValid());
    EXPECT_FALSE (p.isLockedForPresets);
}

TEST_F (ProcessorTest, BypassAndFixedAnswersToTheHost)
{
    QuorvaneProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("Quorvane"));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.supportsMPE());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
}

//==============================================================================
TEST (ParameterText, FormatsAndParsesAsTheHostShowsThem)
{
    // Gain text has one decimal and a plus sign on positive values, but plain zero has no sign.
    // 0.04 rounds to "+0.0 dB", keeping the plus from the raw value, and -0.26 becomes "-0.3 dB".
    struct Case { float value; const char* text; };
    for (auto c : { Case { 0.0f, "0.0 dB" }, Case { 3.5f, "+3.5 dB" }, Case { -12.0f, "-12.0 dB" },
                    Case { 0.04f, "+0.0 dB" }, Case { 42.0f, "+42.0 dB" }, Case { -0.26f, "-0.3 dB" } })
        EXPECT_EQ (formatGainText (c.value, 2), juce::String (c.text)) << c.value;

    struct Parse { const char* text; float value; };
    // Text without digits ("dB" or "") parses as 0. " 7,5" gives 75, not 7.5, because the comma is
    // not read as a decimal point.
    for (auto c : { Parse { "+3.5 dB", 3.5f }, Parse { "-12 dB", -12.0f }, Parse { "dB", 0.0f },
                    Parse { "", 0.0f }, Parse { " 7,5", 75.0f } })
        EXPECT_FLOAT_EQ (parseGainText (c.text), c.value) << c.text;

    // Percent text is a rounded whole number with ties going to the even integer: 2.5 shows "2%"
    // and 3.5 shows "4%".
    for (auto c : { Case { 42.6f, "43%" }, Case { 0.0f, "0%" }, Case { 100.0f, "100%" }, Case { 2.5f, "2%" }, Case { 3.5f, "4%" } })
        EXPECT_EQ (formatPercentText (c.value, 1), juce::String (c.text)) << c.value;

    // A minus sign is dropped when parsing a percentage, so "-20%" gives 20.
    for (auto c : { Parse { "-20%", 20.0f }, Parse { "55 %", 55.0f }, Parse { "12.5", 12.5f } })
        EXPECT_FLOAT_EQ (parsePercentText (c.text), c.value) << c.text;

    // Softness below 0.5 shows "Hard". From 0.5 on it is a rounded percentage, so 0.5 shows "0%"
    // and 99.6 shows "100%".
    for (auto c : { Case { 0.0f, "Hard" }, Case { 0.49f, "Hard" }, Case { 0.5f, "0%" }, Case { 50.0f, "50%" }, Case { 99.6f, "100%" } })
        EXPECT_EQ (formatSoftnessText (c.value, 3), juce::String (c.text)) << c.value;
}

// These checks show that each parameter uses its own formatter and parser. For example, "30% soft"
// still parses to 30 on the knee, and the Oversampling default reads "8x".
TEST_F (ProcessorTest, ParametersUseTheirTextFunctions)
{
    QuorvaneProcessor p;
    auto* gain = p.apvts.getParameter ("InputGain");
    EXPECT_EQ (gain->getText (gain->convertTo0to1 (3.5f), 2), juce::String ("+3.5 dB"));
    EXPECT_FLOAT_EQ (gain->convertFrom0to1 (gain->getValueForText ("-6.5 dB")), -6.5f);
    auto* amount = p.apvts.getParameter ("quorvane");
    EXPECT_EQ (amount->getText (amount->convertTo0to1 (43.0f), 2), juce::String ("43%"));
    EXPECT_FLOAT_EQ (amount->convertFrom0to1 (amount->getValueForText ("-20%")), 20.0f);
    auto* knee = p.apvts.getParameter ("ClipKnee");
    EXPECT_EQ (knee->getText (0.0f, 5), juce::String ("Hard"));
    EXPECT_FLOAT_EQ (knee->convertFrom0to1 (knee->getValueForText ("30% soft")), 30.0f);
    auto* os = p.apvts.getParameter ("Oversampling");
    EXPECT_EQ (os->getText (os->getDefaultValue(), 5), juce::String ("8x"));
}

//==============================================================================
TEST (OversamplingIndex, IsReducedAtHighRates)
{
    // Above 66000 Hz the index drops by one, and above 130000 Hz by two, never going below 0.
    // Choice 3 at 66001 Hz gives 2, choice 4 at 192000 Hz gives 2, and choice 1 at 192000 Hz is
    // held at 0.
    struct Case { int choice; double rate; int expected; };
    const Case table[] = {
        { 3, 44100, 3 }, { 3, 48000, 3 }, { 3, 66000, 3 }, { 3, 66001, 2 }, { 3, 88200, 2 },
        { 3, 96000, 2 }, { 3, 130000, 2 }, { 3, 130001, 1 }, { 3, 176400, 1 }, { 3, 192000, 1 },
        { 0, 96000, 0 }, { 1, 192000, 0 }, { 0, 192000, 0 }, { 4, 44100, 4 }, { 4, 192000, 2 },
    };
    for (auto c : table)
        EXPECT_EQ (effectiveOversamplingIndex (c.choice, c.rate), c.expected) << c.choice << " at " << c.rate;
}

TEST_F (ProcessorTest, PreparingSetsChunkSizeStagesAndLatency)
{
    // The chunk is the host block raised to at least 32, so blocks of 16 and 1 both become 32. The
    // stages are the reduced index. The engine is prepared at rate and chunk times 2 to the power
    // of the stages: 88200 Hz with choice 3 gives 2 stages, so 352800 Hz and 1024 frames.
    struct Case { double rate; int choice; int block; int chunk; int stages; };
    const Case table[] = {
        { 44100, 3, 512, 512, 3 }, { 88200, 3, 256, 256, 2 }, { 176400, 3, 1024, 1024, 1 },
        { 96000, 0, 512, 512, 0 }, { 66000, 3, 64, 64, 3 }, { 48000, 4, 16, 32, 4 }, { 48000, 1, 1, 32, 1 },
    };
    for (auto c : table)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, choice " + juce::String (c.choice));
        QuorvaneProcessor p;
        setPlain (p, "Oversampling", (float) c.choice);
        LatencyNotices notices;
        p.addListener (&notices);
        prepare (p, c.rate, c.block);
        p.removeListener (&notices);

        EXPECT_EQ (p.getMaxBlockSize(), c.chunk);
        EXPECT_EQ (p.getLastOversamplingIndex(), c.choice);
        EXPECT_EQ (p.audioPath.getStages(), c.stages);
        EXPECT_EQ (p.audioPath.getMaxBlock(), c.chunk);
        EXPECT_EQ (p.getLatencySamples(), ownOversamplerLatency (c.stages));
        // A latency notice comes only when there are stages, because a latency of 0 does not count
        // as a change.
        EXPECT_EQ (notices.latencyNotices, c.stages > 0 ? 1 : 0);

        auto& engine = recorder (p);
        EXPECT_DOUBLE_EQ (engine.getPreparedSampleRate(), c.rate * (1 << c.stages));
        EXPECT_EQ (engine.getPreparedMaxBlockSize(), c.chunk * (1 << c.stages));
    }
}

TEST_F (ProcessorTest, PreparingAgainReportsLatencyOnlyWhenItChanges)
{
    QuorvaneProcessor p;
    LatencyNotices notices;
    p.addListener (&notices);
    prepare (p, 48000, 512);
    // A smaller block at the same rate and choice keeps the latency, so there is no second notice.
    prepare (p, 48000, 256);
    EXPECT_EQ (notices.latencyNotices, 1);
    prepare (p, 96000, 256); // 8x becomes 4x: a different latency
    EXPECT_EQ (notices.latencyNotices, 2);
    p.releaseResources();
    // releaseResources leaves the stage count from the last prepare in place.
    EXPECT_EQ (p.audioPath.getStages(), 2);
    p.removeListener (&notices);
}

//==============================================================================
TEST_F (ProcessorTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    // Only stereo to stereo, mono to mono and mono to stereo are accepted. A disabled bus, stereo
    // to mono and any layout with more than two channels are refused.
    const Case table[] = {
        { Set::stereo(), Set::stereo(), true }, { Set::mono(), Set::mono(), true }, { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false }, { Set::disabled(), Set::stereo(), false }, { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::stereo(), false }, { Set::stereo(), Set::create5point1(), false },
    };
    QuorvaneProcessor p;
    for (auto& c : table)
    {
        juce::AudioProcessor::BusesLayout layout { { c.in }, { c.out } };
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

//==============================================================================
TEST_F (ProcessorTest, HostBlocksAreCutIntoChunks)
{
    QuorvaneProcessor p;
    setPlain (p, "Oversampling", 0.0f);
    prepare (p, 48000, 512);
    auto& engine = recorder (p);
    engine.clearCalls();

    juce::AudioBuffer<float> buffer (2, 1000);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // With oversampling off and a 512-sample maximum chunk, a 1000-sample block reaches the engine
    // as 512 and then 488 frames.
    EXPECT_EQ (processFrames (engine), (std::vector<int> { 512, 488 }));

    // A block of 0 samples does nothing.
    engine.clearCalls();
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    // A block of zero samples reaches the engine with no call at all, not even a parameter send.
    EXPECT_TRUE (engine.getCalls().empty());
}

TEST_F (ProcessorTest, ChunksAreAtLeast32SamplesAndRunOversampled)
{
    QuorvaneProcessor p;
    setPlain (p, "Oversampling", 2.0f); // 4x
    prepare (p, 48000, 16);
    // The 16-sample block is raised to the 32-sample minimum chunk.
    EXPECT_EQ (p.getMaxBlockSize(), 32);
    auto& engine = recorder (p);
    engine.clearCalls();

    juce::AudioBuffer<float> buffer (2, 70);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // At 4x each 32-sample chunk becomes 128 engine frames. 70 samples split into 32, 32 and 6, so
    // the engine sees 128, 128 and 24.
    EXPECT_EQ (processFrames (engine), (std::vector<int> { 128, 128, 24 }));
}

// Each accepted layout: what the engine is fed on its two sides and what
// the host gets back. The probe engine writes 0.25 left and 0.75 right.
TEST_F (ProcessorTest, LayoutsFeedTheEngineAndFillTheOutputs)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        int bufferChannels;
        std::vector<float> outputs;   // expected value of each output channel
    };
    // Mono to mono feeds the input to both sides and outputs the mean of 0.25 and 0.75, which is
    // 0.5. Mono to stereo also feeds the left input to both sides and ignores the 9.0 in buffer
    // channel 1.
    const Case table[] = {
        { "mono/mono: both sides fed the input, output the mean", Set::mono(), Set::mono(), 1, { 0.5f } },
        { "mono/stereo: the second buffer channel is no input", Set::mono(), Set::stereo(), 2, { 0.25f, 0.75f } },
        { "stereo/stereo: sides kept", Set::stereo(), Set::stereo(), 2, { 0.25f, 0.75f } },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        // The factory is replaced for each case so that the processor owns a ProbeEngine. TearDown
        // clears it afterwards.
        setSoundEngineFactory ([] { return std::make_unique<ProbeEngine>(); });
        QuorvaneProcessor p;
        ASSERT_TRUE (p.setBusesLayout ({ { c.in }, { c.out } }));
        setPlain (p, "Oversampling", 0.0f);
        setPlain (p, "AutoGainComp", 0.0f); // the gain match's make-up would scale the levels checked here
        prepare (p, 48000, 64);

        // 100 samples: two chunks of the 64-sample maximum.
        juce::AudioBuffer<float> buffer (c.bufferChannels, 100);
        std::vector<float> left, right;
        for (int i = 0; i < 100; ++i)
        {
            left.push_back ((float) std::sin (i * 0.3 + 0.5));
            right.push_back (9.0f);
            buffer.setSample (0, i, left.back());
            if (c.bufferChannels > 1)
                buffer.setSample (1, i, right.back());
        }
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        auto& probe = dynamic_cast<ProbeEngine&> (p.audioPath.getEngine());
        // With oversampling off, all 100 host samples, across both chunks, must have reached the
        // engine frame for frame.
        ASSERT_EQ (probe.seenLeft.size(), 100u);
        // The engine sees the input after the 5 Hz DC blocker, whose first
        // output is its first input: compare the steps it was fed.
        const bool stereoIn = c.in == Set::stereo();
        // With a mono input, the engine's right side is expected to carry the left input.
        const auto& fed = stereoIn ? right : left;
        EXPECT_EQ (probe.seenLeft[0], (double) left[0]);
        EXPECT_EQ (probe.seenRight[0], (double) fed[0]);
        // The stereo inputs differ (a sine against a constant 9), so the two sides must differ. A
        // mono input must give identical sides sample for sample.
        if (stereoIn)
            EXPECT_NE (probe.seenLeft, probe.seenRight);
        else
            EXPECT_EQ (probe.seenLeft, probe.seenRight);

        // Every output sample must equal the probe's constant, so with oversampling and gain
        // matching off nothing rescales or fades the result.
        for (int ch = 0; ch < c.bufferChannels; ++ch)
            for (int i = 0; i < 100; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (ch, i), c.outputs[(size_t) ch]) << "channel " << ch << ", sample " << i;
    }
}

//==============================================================================
TEST_F (ProcessorTest, OversamplingChangeBeforePreparingWaitsForPrepareToPlay)
{
    QuorvaneProcessor p;
    auto& engine = recorder (p);
    LatencyNotices notices;
    p.addListener (&notices);

    // Before preparing, a changed choice neither prepares the engine nor notifies the host, and
    // the last index stays -1.
    setPlain (p, "Oversampling", 1.0f);
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (count (engine, Kind::prepare), 0);
    EXPECT_EQ (notices.latencyNotices, 0);
    EXPECT_EQ (p.getLastOversamplingIndex(), -1);

    prepare (p, 48000, 512);
    // The next prepare applies the pending choice of 2x, with a single engine preparation.
    EXPECT_EQ (p.audioPath.getStages(), 1);
    EXPECT_EQ (count (engine, Kind::prepare), 1);
    p.removeListener (&notices);
}

TEST_F (ProcessorTest, OversamplingChangeIsAppliedOnTheMessageThread)
{
    QuorvaneProcessor p;
    prepare (p, 48000, 512);
    auto& engine = recorder (p);
    engine.clearCalls();

    LatencyNotices notices;
    int preparesAtNotice = -1, latencyAtNotice = -1;
    // Taking readings inside the notice shows that the re-preparation and the new latency are
    // already in place when the host hears of it.
    notices.onLatency = [&] { preparesAtNotice = count (engine, Kind::prepare); latencyAtNotice = p.getLatencySamples(); };
    p.addListener (&notices);

    // The choice already applied: nothing happens.
    setPlain (p, "Oversampling", 3.0f);
    p.handleUpdateNowIfNeeded();
    p.handleAsyncUpdate();
    EXPECT_EQ (count (engine, Kind::prepare), 0);
    EXPECT_EQ (notices.latencyNotices, 0);

    // Nothing happens until the update runs, then one re-preparation at the
    // new rate, the new latency, and the notice after both.
    setPlain (p, "Oversampling", 1.0f);
    // Two changes before the update runs collapse into one re-preparation at the last value, 4x.
    setPlain (p, "Oversampling", 2.0f);
    EXPECT_EQ (count (engine, Kind::prepare), 0);
    EXPECT_TRUE (p.isUpdatePending());
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (count (engine, Kind::prepare), 1);
    EXPECT_DOUBLE_EQ (engine.getPreparedSampleRate(), 48000.0 * 4);
    EXPECT_EQ (engine.getPreparedMaxBlockSize(), 512 * 4);
    EXPECT_EQ (p.getLastOversamplingIndex(), 2);
    EXPECT_EQ (p.getLatencySamples(), ownOversamplerLatency (2));
    EXPECT_EQ (notices.latencyNotices, 2); // the changed figure, then the unconditional notice
    EXPECT_EQ (preparesAtNotice, 1);
    EXPECT_EQ (latencyAtNotice, ownOversamplerLatency (2));
    // The processor must not be left suspended after re-preparing.
    EXPECT_FALSE (p.isSuspended());
    p.removeListener (&notices);
}

TEST_F (ProcessorTest, OversamplingChangeWithUnchangedLatencyStillNotifiesTheHost)
{
    QuorvaneProcessor p;
    setPlain (p, "Oversampling", 0.0f);
    prepare (p, 192000, 512); // "Off", "2x" and "4x" all run without oversampling here
    auto& engine = recorder (p);
    engine.clearCalls();
    LatencyNotices notices;
    p.addListener (&notices);

    // At 192000 Hz choice 2 also reduces to index 0. The engine is still re-prepared once and the
    // host notified once, though the latency stays 0.
    setPlain (p, "Oversampling", 2.0f);
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (count (engine, Kind::prepare), 1);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (notices.latencyNotices, 1);
    p.removeListener (&notices);
}

TEST_F (ProcessorTest, OtherParametersDoNotTriggerTheOversamplingUpdate)
{
    QuorvaneProcessor p;
    prepare (p, 48000, 512);
    // None of these parameters may leave an update pending, so only Oversampling schedules one.
    for (auto* id : { "quorvane", "InputGain", "Bypass", "Clip", "ClipMode" })
        setPlain (p, id, 1.0f);
    EXPECT_FALSE (p.isUpdatePending());
}

//==============================================================================
TEST_F (ProcessorTest, ProcessingAllocatesNothing)
{
    QuorvaneProcessor p;
    // At 16x with 256-sample chunks, each 1000-sample block goes to the engine in four chunks.
    setPlain (p, "Oversampling", 4.0f);
    prepare (p, 48000, 256);
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    for (int i = 0; i < 1000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, (float) std::sin (i * 0.01 + ch));

    // From the first block after preparing on: then a moving amount runs the
    // engine in sub-blocks and bypass fades, still without allocating.
    testsupport::AllocationCounter::Scope scope;
    p.processBlock (buffer, midi);
    // These parameter sets run inside the counting scope too, so they must not allocate on this
    // thread either.
    setPlain (p, "quorvane", 80.0f);
    setPlain (p, "Bypass", 1.0f);
    setPlain (p, "InputGain", 6.0f);
    for (int block = 0; block < 8; ++block)
        p.processBlock (buffer, midi);
    EXPECT_EQ (scope.count(), 0u);
}

//==============================================================================
// A VST3 host may process without ever activating the plug-in, so without
// prepareToPlay: every layout gets silence, of any block length, and the
// processor still works once it is prepared.
TEST_F (ProcessorTest, ProcessingBeforePreparingGivesSilence)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; int channels; int samples; };
    const Case table[] = {
        { Set::stereo(), Set::stereo(), 2, 512 }, { Set::stereo(), Set::stereo(), 2, 4096 },
        { Set::mono(), Set::mono(), 1, 256 }, { Set::mono(), Set::stereo(), 2, 1 },
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription() + ", " + juce::String (c.samples));
        QuorvaneProcessor p;
        ASSERT_TRUE (p.setBusesLayout ({ { c.in }, { c.out } }));
        juce::AudioBuffer<float> buffer (c.channels, c.samples);
        juce::MidiBuffer midi;
        // Each block is refilled with 0.5, so the check shows the output is cleared every time,
        // not only once.
        for (int block = 0; block < 3; ++block)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, c.samples);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ (buffer.getMagnitude (ch, 0, c.samples), 0.0f) << "block " << block << ", channel " << ch;
        }
        // An unprepared processor calls nothing on the engine.
        EXPECT_TRUE (recorder (p).getCalls().empty());

        prepare (p, 48000, 512);
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, c.samples);
        p.processBlock (buffer, midi);
        // Once prepared, the same processor reaches the engine on the next block.
        EXPECT_GT (count (recorder (p), Kind::process), 0);
    }
}
