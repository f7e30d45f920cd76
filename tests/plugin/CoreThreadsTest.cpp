// The core's threads at work together, as a host and the window drive them:
// the CI runs these under ThreadSanitizer (scripts/ci.d/25-core-tsan.sh), where
// any unsynchronised access between them fails the run. Without the
// sanitizer they still check that everything keeps working meanwhile.
#include <gtest/gtest.h>
#include "AppSettings.h"
#include "QuorvaneProcessor.h"
#include "TempFolder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
void setPlain (QuorvaneProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

// One thread processes blocks the way the framework's VST3 client does
// (under the processor's callback lock, skipping suspended blocks); a second
// automates the amount and both gains; a third reads and resets the meters
// as the window does; the message thread (this one) changes "Oversampling",
// which re-prepares the path while processing runs.
TEST (CoreThreads, ProcessingAutomationMetersAndOversamplingChanges)
{
    juce::ScopedJuceInitialiser_GUI gui;
    QuorvaneProcessor p;
    setPlain (p, "Oversampling", 0.0f);
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> processed { 0 }, skipped { 0 }, nonFinite { 0 };
    // Blocks processed at each number of oversampling stages, read from the
    // path under the callback lock right after each block: proof that
    // processing went on after a change, with the path it brought.
    std::atomic<int> processedAtStages[AudioPath::maxStages + 1] {};

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (! stop.load())
        {
            for (int i = 0; i < 256; ++i, phase += 0.05)
            {
                buffer.setSample (0, i, 0.5f * (float) std::sin (phase));
                buffer.setSample (1, i, 0.5f * (float) std::cos (phase));
            }
            const juce::ScopedLock lock (p.getCallbackLock());
            if (p.isSuspended())
            {
                buffer.clear();
                ++skipped;
                continue;
            }
            p.processBlock (buffer, midi);
            ++processed;
            ++processedAtStages[p.audioPath.getStages()];
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
        }
    });

    std::thread automation ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            setPlain (p, "quorvane", (float) (i % 101));
            setPlain (p, "InputGain", (float) (i % 13) - 6.0f);
            setPlain (p, "OutputGain", (float) (i % 7) - 3.0f);
            std::this_thread::yield();
        }
    });

    std::atomic<int> meterRounds { 0 }, meterOutOfRange { 0 };
    std::thread window ([&] {
        while (! stop.load())
        {
            for (auto* m : { &p.audioPath.inputMeter, &p.audioPath.outputMeter })
            {
                const float values[] = { MeterData::read (m->rmsDbL), MeterData::read (m->rmsDbR),
                                         MeterData::read (m->peakDbL), MeterData::read (m->peakDbR),
                                         MeterData::read (m->truePeakMaxDb) };
                for (float v : values)
                    meterOutOfRange += (v >= MeterData::floorDb && v < 60.0f) ? 0 : 1;
                m->resetTruePeak();
            }
            ++meterRounds;
            std::this_thread::yield();
        }
    });

    // Waits until `done` holds, for as long as a loaded machine may need;
    // the verdict rests on the condition, never on how long it took.
    auto waitFor = [] (auto done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (! done() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return done();
    };

    // Each choice applied on this thread, as the window's switch does, with
    // processing running in between.
    const int choices[] = { 1, 2, 0, 2, 1 };
    for (int choice : choices)
    {
        SCOPED_TRACE (choice);
        // Consecutive choices differ, so blocks at this choice's stages
        // counted from here on were processed after the change.
        const int before = processedAtStages[choice].load();
        setPlain (p, "Oversampling", (float) choice);
        p.handleUpdateNowIfNeeded();
        EXPECT_EQ (p.getLastOversamplingIndex(), choice);
        const bool wentOn = waitFor ([&] { return processedAtStages[choice].load() >= before + 20; });
        EXPECT_TRUE (wentOn) << "processing stopped after the change to " << choice;
        if (! wentOn)
            break; // the threads still have to be stopped and joined
    }
    EXPECT_TRUE (waitFor ([&] { return meterRounds.load() > 0; })) << "the meters were never read";

    stop = true;
    audio.join();
    automation.join();
    window.join();

    EXPECT_GE (processed.load(), 100);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (meterOutOfRange.load(), 0);
    EXPECT_EQ (p.audioPath.getStages(), 1);
    EXPECT_FALSE (p.isSuspended());
}

// The writer thread saves while two stores, each on its own thread, keep
// changing values; everything set last ends up in the file.
TEST (CoreThreads, SettingsWriterSavesWhileTwoStoresChange)
{
    testsupport::TempFolder home;
    testsupport::ScopedHome scopedHome (home.get());
    const auto file = home / ".config/Tellwick/Quorvane/Quorvane.settings";

    {
        tlwk::AppSettings first ("Quorvane");
        tlwk::AppSettings second ("Quorvane");

        auto changer = [] (tlwk::AppSettings& store, const char* prefix) {
            for (int i = 0; i < 300; ++i)
            {
                store.setValue (juce::String (prefix) + juce::String (i % 5), i);
                if (i % 50 == 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (40)); // let the writer save meanwhile
            }
        };

        std::thread a (changer, std::ref (first), "first.");
        std::thread b (changer, std::ref (second), "second.");
        a.join();
        b.join();
    }

    const auto saved = tlwk::loadProperties (file);
    for (int k = 0; k < 5; ++k)
        for (const char* prefix : { "first.", "second." })
            EXPECT_EQ (saved.getValue (juce::String (prefix) + juce::String (k)), juce::String (295 + k)) << prefix << k;
}
