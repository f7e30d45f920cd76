// QuorvaneHost: a command-line VST3 host that loads a built bundle the way a
// DAW does, for inspection, offline rendering and end-to-end checks.

#include "DirectProcess.h"
#include "EditorCheck.h"
#include "FactoryInfo.h"
#include "HostSession.h"
#include "AssertionLogger.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <iostream>
#include <cmath>
#include <map>

namespace
{
    // Printed for help and after every parse error; the command names here must match the dispatch
    // in main.
    const char* const usage =
        "usage:\n"
        "  QuorvaneHost inspect <bundle> [--rate R] [--block B]\n"
        "  QuorvaneHost render <bundle> [--in in.wav] [--out out.wav] [--rate R] [--block B]\n"
        "               [--signal sine|impulse|noise|silence] [--seconds S] [--layout stereo|mono|mono-stereo]\n"
        "               [--set id=value]... [--state chunk.bin] [--compensate] [--tail S]\n"
        "  QuorvaneHost state <bundle> [--set id=value]... [--save chunk.bin] [--rate R] [--block B]\n"
        "  QuorvaneHost latency-table <bundle> [--rates R1,R2,...] [--block B] [--param Oversampling]\n"
        "  QuorvaneHost impulse-check <bundle> [--rates R1,R2,...] [--block B] [--set id=value]...\n"
        "  QuorvaneHost editor <bundle> [--shots folder]   (needs an X server)\n"
        "  QuorvaneHost amount-check <bundle> [--rate R] [--block B] [--set id=value]...\n"
        "  QuorvaneHost unactivated-process <bundle> [--rate R] [--block B] [--set id=value]...\n"
        "\n"
        "Parameters are named by the plug-in's id, its name or its index. For switches\n"
        "and choices a number is the index of the value (Oversampling=4 is \"16x\").\n";

    // Defaults apply when an option is absent: 48 kHz, 512-sample blocks, a 2-second stereo sine,
    // and Oversampling as the choice parameter the sweeping commands use.
    struct Options
    {
        juce::String command, bundle, in, out, state, save, shots, signal = "sine", layout = "stereo", param = "Oversampling";
        double rate = 48000.0;
        int block = 512;
        double seconds = 2.0;
        double tail = 0.0; // render: also compare the RMS of the last S seconds of input and output
        // render: after the render, shift the output back by the settled latency so it lines up
        // with the input.
        bool compensate = false;
        juce::StringArray sets;
        // Empty unless --rates is given; ratesOrDefault then falls back to rate.
        juce::Array<double> rates;
    };

    // argv[1] is the command and argv[2] the bundle, so options start at index 3; each option is
    // matched against a fixed list, and an unknown one stops parsing.
    bool parseOptions (int argc, char* argv[], Options& o, juce::String& error)
    {
        if (argc < 3)
        {
            error = "missing command or bundle";
            return false;
        }
        o.command = argv[1];
        o.bundle = argv[2];

        for (int i = 3; i < argc; ++i)
        {
            const juce::String arg (argv[i]);
            // Consumes the following argument as the option's value; at the end of argv it records
            // an error and returns empty, and the check after the chain turns that into a failure.
            auto next = [&]() -> juce::String
            {
                if (i + 1 >= argc)
                {
                    error = arg + " needs a value";
                    return {};
                }
                return argv[++i];
            };

            if (arg == "--in") o.in = next();
            else if (arg == "--out") o.out = next();
            else if (arg == "--state") o.state = next();
            else if (arg == "--save") o.save = next();
            else if (arg == "--shots") o.shots = next();
            else if (arg == "--signal") o.signal = next();
            else if (arg == "--layout") o.layout = next();
            else if (arg == "--param") o.param = next();
            else if (arg == "--rate") o.rate = next().getDoubleValue();
            else if (arg == "--block") o.block = next().getIntValue();
            else if (arg == "--seconds") o.seconds = next().getDoubleValue();
            else if (arg == "--set") o.sets.add (next());
            else if (arg == "--compensate") o.compensate = true;
            else if (arg == "--tail") o.tail = next().getDoubleValue();
            else if (arg == "--rates")
            {
                // Each comma-separated token becomes a rate; a non-numeric token reads as 0 and is
                // rejected by the positivity check below.
                for (auto& r : juce::StringArray::fromTokens (next(), ",", {}))
                    o.rates.add (r.getDoubleValue());
            }
            else
            {
                error = "unknown option " + arg;
                return false;
            }
            if (error.isNotEmpty())
                return false;
        }

        // Numeric options whose text does not parse read as 0 and are caught here as well.
        if (o.rate <= 0.0 || o.block <= 0 || o.seconds <= 0.0)
        {
            error = "rate, block size and length must be positive";
            return false;
        }
        for (auto r : o.rates)
            if (r <= 0.0)
            {
                error = "rates must be positive";
                return false;
            }
        return true;
    }

    bool applySets (HostSession& session, const juce::StringArray& sets, juce::String& error)
    {
        for (auto& s : sets)
        {
            if (! s.contains ("="))
            {
                error = "--set wants id=value, got " + s;
                return false;
            }
            // Splits at the first '=', so "a=b=c" sets parameter a to the text "b=c". The key is
            // trimmed here and the value inside setParameterFromText. Sets apply in command-line
            // order, so a later one for the same parameter wins.
            if (! session.setParameterFromText (s.upToFirstOccurrenceOf ("=", false, false).trim(),
                                                s.fromFirstOccurrenceOf ("=", false, false), error))
                return false;
        }
        return true;
    }

    juce::String layoutName (const juce::AudioChannelSet& set)
    {
        // A disabled set is checked first; mono and stereo get short names, and any other set the
        // framework's own description.
        if (set.isDisabled())
            return "disabled";
        if (set == juce::AudioChannelSet::mono()) return "mono";
        if (set == juce::AudioChannelSet::stereo()) return "stereo";
        return set.getDescription();
    }

    bool layoutFromName (const juce::String& name, juce::AudioProcessor::BusesLayout& layout)
    {
        using Set = juce::AudioChannelSet;
        // Each name gives one input bus and one output bus; an unknown name leaves layout
        // untouched and returns false.
        if (name == "stereo") layout = { { Set::stereo() }, { Set::stereo() } };
        else if (name == "mono") layout = { { Set::mono() }, { Set::mono() } };
        else if (name == "mono-stereo") layout = { { Set::mono() }, { Set::stereo() } };
        else return false;
        return true;
    }

    juce::String fixed (double v, int places) { return juce::String (v, places); }

    // Takes the rate separately from o.rate because render takes its rate from an input file and
    // the sweeping commands vary it.
    std::unique_ptr<HostSession> loadOrReport (const Options& o, double rate)
    {
        juce::String error;
        auto session = HostSession::load (o.bundle, rate, o.block, error);
        if (session == nullptr)
            std::cerr << "error: " << error << "\n";
        return session;
    }

    // Applies the command line's --set values, reporting the first refusal.
    bool applySetsOrReport (HostSession& session, const Options& o)
    {
        juce::String error;
        if (applySets (session, o.sets, error))
            return true;
        std::cerr << "error: " << error << "\n";
        return false;
    }

    //==============================================================================
    int inspect (const Options& o)
    {
        // Prints the description, the raw factory view, every parameter, the layouts the plug-in
        // accepts and finally the settled latency; a failure to load or to read the factory ends
        // the command with 1.
        auto session = loadOrReport (o, o.rate);
        if (session == nullptr)
            return 1;
        auto& plugin = session->plugin();
        const auto& d = session->description();

        std::cout << "plug-in: " << d.name << "\n"
                  << "manufacturer: " << d.manufacturerName << "\n"
                  << "version: " << d.version << "\n"
                  << "category: " << d.category << "\n"
                  << "is instrument: " << (d.isInstrument ? "yes" : "no") << "\n";

        juce::String factoryText, error;
        // Runs while session still holds the instance, so the module is loaded and initialised
        // when its factory is queried.
        if (! describeFactory (juce::File::getCurrentWorkingDirectory().getChildFile (o.bundle), factoryText, error))
        {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
        std::cout << factoryText;

        const auto& params = plugin.getParameters();
        auto* bypass = plugin.getBypassParameter();
        std::cout << "parameters: " << params.size() << "\n";
        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            // The range ends are the texts for normalised 0 and 1, and the default is shown both
            // as text and as its normalised value.
            std::cout << "  " << i << ": \"" << p->getName (1024) << "\""
                      << " label \"" << p->getLabel() << "\""
                      << " range " << p->getText (0.0f, 1024) << " .. " << p->getText (1.0f, 1024)
                      << " default " << p->getText (p->getDefaultValue(), 1024)
                      << " (" << fixed (p->getDefaultValue(), 4) << ")"
                      << " steps " << (p->isDiscrete() ? juce::String (p->getNumSteps()) : juce::String ("continuous"))
                      << (p->isAutomatable() ? " automatable" : " not-automatable")
                      << (p == bypass ? " bypass" : "") << "\n";
            // Choices with 3 to 16 steps get every value listed; with 5 steps the texts are taken
            // at 0, 0.25, 0.5, 0.75 and 1.
            if (p->isDiscrete() && p->getNumSteps() > 2 && p->getNumSteps() <= 16)
            {
                juce::StringArray values;
                for (int k = 0; k < p->getNumSteps(); ++k)
                    values.add (p->getText ((float) k / (float) (p->getNumSteps() - 1), 1024));
                std::cout << "     values: " << values.joinIntoString (", ") << "\n";
            }
        }
        std::cout << "bypass parameter: " << (bypass != nullptr ? "\"" + bypass->getName (1024) + "\"" : juce::String ("none")) << "\n";

        using Set = juce::AudioChannelSet;
        // Each pair is one input bus and one output bus, probed with checkBusesLayoutSupported
        // without changing the instance's layout.
        const std::pair<Set, Set> candidates[] = {
            { Set::stereo(), Set::stereo() }, { Set::mono(), Set::mono() }, { Set::mono(), Set::stereo() },
            { Set::stereo(), Set::mono() }, { Set::createLCR(), Set::createLCR() },
            { Set::quadraphonic(), Set::quadraphonic() }, { Set::create5point1(), Set::create5point1() },
            { Set::stereo(), Set::create5point1() },
        };
        // Speaker arrangements only: a VST3 host switches buses off through
        // bus activation, which a plug-in cannot refuse (the framework's
        // client feeds a switched-off input silence).
        std::cout << "bus layouts:\n";
        for (const auto& [in, out] : candidates)
        {
            juce::AudioProcessor::BusesLayout layout { { in }, { out } };
            std::cout << "  " << layoutName (in) << " -> " << layoutName (out) << ": "
                      << (plugin.checkBusesLayoutSupported (layout) ? "accepted" : "refused") << "\n";
        }
        // Stereo in and out is set before preparing, so the latency printed below is the one for
        // the command's default layout.
        juce::AudioProcessor::BusesLayout stereo;
        layoutFromName ("stereo", stereo);
        session->setLayout (stereo);

        session->prepare (o.rate, o.block);
        const int latency = session->warmUpAndSettle();
        std::cout << "latency at " << o.rate << " Hz, block " << o.block << ": " << latency << " samples\n";
        return 0;
    }

    //==============================================================================
    juce::AudioBuffer<float> makeSignal (const juce::String& kind, double rate, int numSamples)
    {
        // Always two channels whatever the kind; renderThrough feeds a mono plug-in input from
        // channel 0.
        juce::AudioBuffer<float> signal (2, numSamples);
        signal.clear();
        // A fixed seed makes the noise identical on every run, so renders can be compared across
        // runs.
        juce::Random random (1234);

        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / rate;
            float l = 0.0f, r = 0.0f;
            // "silence" and any other unrecognised kind leave both samples at zero.
            if (kind == "sine")
            {
                // A low chord, slightly different per side, at -6 dBFS overall.
                l = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                             + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 165.0 * t));
                r = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                             + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
            }
            else if (kind == "noise")
            {
                l = (random.nextFloat() * 2.0f - 1.0f) * 0.25f;
                r = (random.nextFloat() * 2.0f - 1.0f) * 0.25f;
            }
            else if (kind == "impulse")
            {
                // A single 0.5 sample at time zero, so where its peak lands in the output marks
                // the plug-in's delay.
                l = r = (i == 0 ? 0.5f : 0.0f);
            }
            signal.setSample (0, i, l);
            signal.setSample (1, i, r);
        }
        return signal;
    }

    // Runs input through the plug-in block by block; the result has
    // output-bus channels and latency extra samples when compensating.
    juce::AudioBuffer<float> renderThrough (HostSession& session, const juce::AudioBuffer<float>& input,
                                            int block, int extraTail)
    {
        auto& plugin = session.plugin();
        const int numIn = plugin.getTotalNumInputChannels();
        const int numOut = plugin.getTotalNumOutputChannels();
        // Example: 1000 input samples, block 512 and extraTail 100 give blocks of 512, 512 and 76
        // samples; the second copies 488 real samples and the third gets only silence.
        const int total = input.getNumSamples() + extraTail;

        juce::AudioBuffer<float> output (numOut, total);
        juce::AudioBuffer<float> work (session.getNumChannels(), block);

        for (int pos = 0; pos < total; pos += block)
        {
            const int n = std::min (block, total - pos);
            // Keeping the allocation lets the last, shorter block reuse the buffer without
            // reallocating.
            work.setSize (work.getNumChannels(), n, false, false, true);
            work.clear();
            for (int ch = 0; ch < numIn; ++ch)
            {
                // Input channels beyond those the source has repeat its last one, so a mono file
                // feeds both channels of a stereo input.
                const int src = std::min (ch, input.getNumChannels() - 1);
                // Clamped to what is left of the input; past its end the cleared block stays
                // silent, which is how the latency tail is flushed out.
                const int avail = juce::jlimit (0, n, input.getNumSamples() - pos);
                if (avail > 0)
                    work.copyFrom (ch, 0, input, src, pos, avail);
            }
            session.process (work);
            // Only the output bus's channels are kept, from the front of the work buffer.
            for (int ch = 0; ch < numOut; ++ch)
                output.copyFrom (ch, pos, work, ch, 0, n);
        }
        return output;
    }

    bool restoreStateFile (HostSession& session, const juce::String& path)
    {
        juce::MemoryBlock chunk;
        // A relative path is resolved against the working directory.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        if (! file.loadFileAsData (chunk))
        {
            std::cerr << "error: cannot read state file " << file.getFullPathName() << "\n";
            return false;
        }
        // The chunk is handed over in the form getStateInformation produces, as a host restores a
        // saved project.
        session.plugin().setStateInformation (chunk.getData(), (int) chunk.getSize());
        return true;
    }

    int render (const Options& o)
    {
        juce::AudioBuffer<float> input;
        double rate = o.rate;

        // A file input sets the sample rate for the whole render, overriding --rate; otherwise the
        // generated signal uses --rate.
        if (o.in.isNotEmpty())
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (
                formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (o.in)));
            if (reader == nullptr)
            {
                std::cerr << "error: cannot read " << o.in << "\n";
                return 1;
            }
            // Files longer than half of int's range are refused before anything is allocated.
            if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
            {
                std::cerr << "error: input too long\n";
                return 1;
            }
            rate = reader->sampleRate;
            // At least one channel is allocated even if the reader reports none.
            input.setSize ((int) std::max (1u, reader->numChannels), (int) reader->lengthInSamples);
            reader->read (&input, 0, (int) reader->lengthInSamples, 0, true, true);
        }
        else
        {
            if (! juce::StringArray { "sine", "impulse", "noise", "silence" }.contains (o.signal))
            {
                std::cerr << "error: unknown signal " << o.signal << "\n";
                return 2;
            }
            // Example: 2 seconds at 48 kHz gives 96000 samples.
            input = makeSignal (o.signal, rate, (int) std::lround (o.seconds * rate));
        }

        auto session = loadOrReport (o, rate);
        if (session == nullptr)
            return 1;

        juce::AudioProcessor::BusesLayout layout;
        if (! layoutFromName (o.layout, layout))
        {
            std::cerr << "error: unknown layout " << o.layout << "\n";
            return 2;
        }
        if (! session->setLayout (layout))
        {
            std::cerr << "error: the plug-in refused the layout " << o.layout << "\n";
            return 1;
        }

        // State is restored after the layout is set and before the --set values, so values given
        // on the command line override what the state file holds.
        if (o.state.isNotEmpty() && ! restoreStateFile (*session, o.state))
            return 1;

        if (! applySetsOrReport (*session, o))
            return 2;

        // Preparing comes after every setting so the latency that warmUpAndSettle reports reflects
        // them.
        session->prepare (rate, o.block);
        const int latency = session->warmUpAndSettle();

        // With --compensate the render runs latency samples longer, so the delayed end of the
        // input still comes out.
        auto output = renderThrough (*session, input, o.block, o.compensate ? latency : 0);
        if (o.compensate && latency > 0)
        {
            // Drops the first latency samples and keeps exactly the input's length; with latency
            // 64 and 96000 input samples it renders 96064 and keeps samples 64 to 96063.
            juce::AudioBuffer<float> trimmed (output.getNumChannels(), input.getNumSamples());
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                trimmed.copyFrom (ch, 0, output, ch, latency, input.getNumSamples());
            output = std::move (trimmed);
        }

        float peak = 0.0f;
        int peakIndex = 0;
        double sumSquares = 0.0;
        // Peak and RMS cover every output channel; peakIndex is the sample position within its
        // channel, and on ties the first channel and sample reaching the maximum win.
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                const float v = std::abs (output.getSample (ch, i));
                sumSquares += (double) v * v;
                if (v > peak)
                {
                    peak = v;
                    peakIndex = i;
                }
            }
        // Dividing by at least 1 keeps an empty output from dividing by zero.
        const double rms = std::sqrt (sumSquares / std::max (1, output.getNumChannels() * output.getNumSamples()));

        // gainToDecibels floors silence at -200 dBFS instead of minus infinity.
        std::cout << "sample rate: " << rate << " Hz, block " << o.block << ", layout " << o.layout << "\n"
                  << "latency: " << latency << " samples (" << session->getLatencyNotices() << " latency notices)"
                  << (o.compensate ? ", compensated" : "") << "\n"
                  << "peak: " << fixed (peak, 6) << " (" << fixed (juce::Decibels::gainToDecibels (peak, -200.0f), 2)
                  << " dBFS) at sample " << peakIndex << "\n"
                  << "rms: " << fixed (rms, 6) << " (" << fixed (juce::Decibels::gainToDecibels ((float) rms, -200.0f), 2) << " dBFS)\n";

        if (o.tail > 0.0)
        {
            // Loudness after everything has settled (a gain match glides for
            // a few seconds): RMS over the last seconds of both signals.
            auto tailDb = [&] (const juce::AudioBuffer<float>& b)
            {
                // The window is tail seconds but never longer than the buffer; --tail 0.5 at 48
                // kHz averages the last 24000 samples of each channel.
                const int n = std::min (b.getNumSamples(), (int) std::lround (o.tail * rate));
                double sum = 0.0;
                for (int ch = 0; ch < b.getNumChannels(); ++ch)
                    for (int i = b.getNumSamples() - n; i < b.getNumSamples(); ++i)
                        sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
                const double r = std::sqrt (sum / std::max (1, b.getNumChannels() * n));
                // The 1e-10 floor maps a silent tail to -200 dB rather than minus infinity.
                return 20.0 * std::log10 (std::max (r, 1e-10));
            };
            // Input and output are each measured over their own channels; with --compensate both
            // windows cover the same stretch of the signal.
            const double inDb = tailDb (input), outDb = tailDb (output);
            std::cout << "tail rms: in " << fixed (inDb, 2) << " dBFS, out " << fixed (outDb, 2)
                      << " dBFS, difference " << fixed (outDb - inDb, 2) << " dB\n";
        }

        if (o.out.isNotEmpty())
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.out);
            // The framework's file output stream writes after any existing content, so the old
            // file is removed first to start a fresh WAV.
            file.deleteFile();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
            std::unique_ptr<juce::AudioFormatWriter> writer;
            if (stream != nullptr)
                writer.reset (wav.createWriterFor (stream.get(), rate, (unsigned int) output.getNumChannels(), 32, {}, 0));
            if (writer == nullptr)
            {
                std::cerr << "error: cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
            stream.release(); // the writer owns it now
            writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
            // Resetting the writer finishes the file before "wrote" is printed.
            writer.reset();
            std::cout << "wrote: " << file.getFullPathName() << "\n";
        }
        return 0;
    }

    //==============================================================================
    // The part of a JUCE-built plug-in's component state that is the plug-in's
    // own, without the framework's private trailer.
    juce::MemoryBlock pluginOwnState (const juce::MemoryBlock& hostChunk)
    {
        // Returns an empty block when the chunk is not the framework's binary-wrapped XML or has
        // no IComponent child.
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostChunk.getData(), (int) hostChunk.getSize());
        if (xml == nullptr)
            return {};
        auto* component = xml->getChildByName ("IComponent");
        if (component == nullptr)
            return {};

        juce::MemoryBlock data;
        // The IComponent element's text is the base64 of the component state.
        data.fromBase64Encoding (component->getAllSubText());

        const juce::String marker ("JUCEPrivateData");
        const auto markerSize = (size_t) marker.getNumBytesAsUTF8();
        // The trailer is recognised by the marker at the very end. A little-endian 64-bit size is
        // read 8 bytes before the marker, and that size plus 16 plus the marker's bytes are cut
        // from the end. Example: 100 bytes, the 15-byte marker and a size of 20 leave 49 bytes. A
        // size too large for the data keeps the whole block.
        if (data.getSize() >= markerSize + 16
            && std::memcmp ((const char*) data.getData() + data.getSize() - markerSize, marker.toRawUTF8(), markerSize) == 0)
        {
            const auto sizePos = data.getSize() - markerSize - 8;
            const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 ((const char*) data.getData() + sizePos);
            if (privateSize + 16 + markerSize <= data.getSize())
                data.setSize (data.getSize() - (privateSize + 16 + markerSize));
        }
        return data;
    }

    int stateRoundTrip (const Options& o)
    {
        // Two instances at the same rate: the first is set up and saved, and the second is
        // restored from that chunk and compared parameter by parameter and by settled latency.
        auto first = loadOrReport (o, o.rate);
        if (first == nullptr)
            return 1;
        if (! applySetsOrReport (*first, o))
            return 2;
        first->prepare (o.rate, o.block);
        const int firstLatency = first->warmUpAndSettle();

        juce::MemoryBlock chunk;
        first->plugin().getStateInformation (chunk);
        const auto ownState = pluginOwnState (chunk);
        std::cout << "saved: " << chunk.getSize() << " bytes (plug-in state " << ownState.getSize() << " bytes)\n";

        if (o.save.isNotEmpty())
            juce::File::getCurrentWorkingDirectory().getChildFile (o.save).replaceWithData (chunk.getData(), chunk.getSize());

        // An empty own state fails before any second instance is loaded; --save has already
        // written the chunk by then.
        if (ownState.isEmpty())
        {
            std::cout << "FAILED: the plug-in saved no state of its own\n";
            return 1;
        }

        // The second instance gets the chunk before it is prepared, as when a
        // host opens a project.
        auto second = loadOrReport (o, o.rate);
        if (second == nullptr)
            return 1;
        second->plugin().setStateInformation (chunk.getData(), (int) chunk.getSize());
        // The chunk is restored before prepare, so the restored settings decide the latency that
        // warmUpAndSettle measures.
        second->prepare (o.rate, o.block);
        const int secondLatency = second->warmUpAndSettle();

        int mismatches = 0;
        const auto& a = first->plugin().getParameters();
        const auto& b = second->plugin().getParameters();
        // Parameters are matched by index, so the two lists must have the same length.
        if (a.size() != b.size())
        {
            std::cout << "parameter counts differ: " << a.size() << " vs " << b.size() << "\n";
            return 1;
        }
        for (int i = 0; i < a.size(); ++i)
        {
            const float va = a[i]->getValue(), vb = b[i]->getValue();
            // Values are normalised, so one 1e-6 tolerance serves every parameter whatever its
            // range.
            const bool same = std::abs (va - vb) < 1.0e-6f;
            mismatches += same ? 0 : 1;
            std::cout << "  " << a[i]->getName (1024) << ": " << a[i]->getCurrentValueAsText()
                      << " -> " << b[i]->getCurrentValueAsText() << (same ? "" : "   MISMATCH") << "\n";
        }
        if (firstLatency != secondLatency)
        {
            ++mismatches;
            std::cout << "latency " << firstLatency << " -> " << secondLatency << "   MISMATCH\n";
        }

        // Reported only; a different re-saved state does not count as a mismatch.
        juce::MemoryBlock again;
        second->plugin().getStateInformation (again);
        std::cout << "state saved again from the second instance: "
                  << (pluginOwnState (again) == ownState ? "identical" : "different") << "\n";

        std::cout << (mismatches == 0 ? "round trip: OK\n" : "round trip: FAILED\n");
        return mismatches == 0 ? 0 : 1;
    }

    //==============================================================================
    juce::Array<double> ratesOrDefault (const Options& o)
    {
        return o.rates.isEmpty() ? juce::Array<double> { o.rate } : o.rates;
    }

    int latencyTable (const Options& o)
    {
        std::cout << "rate choice latency\n";
        for (auto rate : ratesOrDefault (o))
        {
            // One instance per rate, kept running while every choice is tried on it.
            auto session = loadOrReport (o, rate);
            if (session == nullptr)
                return 1;
            auto* param = session->findParameter (o.param);
            if (param == nullptr || ! param->isDiscrete())
            {
                std::cerr << "error: no choice parameter " << o.param << "\n";
                return 1;
            }
            session->prepare (rate, o.block);
            session->warmUpAndSettle();

            // Each choice in turn on the running instance, as a user would
            // switch it; the plug-in applies it asynchronously.
            for (int choice = 0; choice < param->getNumSteps(); ++choice)
            {
                juce::String error;
                // Choices run from 0 to getNumSteps - 1, inside the range setParameterFromText
                // accepts for a discrete parameter.
                session->setParameterFromText (o.param, juce::String (choice), error);
                // Each switch is given time to settle, because the plug-in reports its new latency
                // asynchronously.
                const int latency = session->warmUpAndSettle();
                std::cout << juce::String (rate, 0) << " " << param->getText (param->getValue(), 64) << " " << latency << "\n";
            }
        }
        return 0;
    }

    int impulseCheck (const Options& o)
    {
        int failures = 0;
        std::cout << "rate choice latency peak-at\n";
        for (auto rate : ratesOrDefault (o))
        {
            // Unlike latencyTable, each choice gets a fresh instance with the choice set before
            // prepare; the loop ends once a loaded instance shows the choice is past its step
            // count.
            for (int choice = 0; ; ++choice)
            {
                auto session = loadOrReport (o, rate);
                if (session == nullptr)
                    return 1;
                auto* param = session->findParameter (o.param);
                if (param == nullptr || ! param->isDiscrete())
                {
                    std::cerr << "error: no choice parameter " << o.param << "\n";
                    return 1;
                }
                if (choice >= param->getNumSteps())
                    break;

                juce::String error;
                // --set values go first, so the swept choice overrides any --set for the same
                // parameter.
                if (! applySets (*session, o.sets, error)
                    || ! session->setParameterFromText (o.param, juce::String (choice), error))
                {
                    std::cerr << "error: " << error << "\n";
                    return 2;
                }
                session->prepare (rate, o.block);
                const int latency = session->warmUpAndSettle();

                // Long enough for the delayed impulse plus 50 ms and one block; at 48 kHz, latency
                // 128 and block 512 this is 3040 samples.
                const int length = latency + (int) (0.05 * rate) + o.block;
                auto output = renderThrough (*session, makeSignal ("impulse", rate, length), o.block, 0);

                int peakAt = -1;
                float peak = 0.0f;
                // Only channel 0 is searched. The strict comparison keeps the first sample
                // reaching the peak, and peakAt stays -1 for an all-silent output, which never
                // matches.
                for (int i = 0; i < output.getNumSamples(); ++i)
                    if (std::abs (output.getSample (0, i)) > peak)
                    {
                        peak = std::abs (output.getSample (0, i));
                        peakAt = i;
                    }

                // Passes only when the impulse sent at sample 0 comes out exactly at the reported
                // latency.
                const bool ok = peakAt == latency;
                failures += ok ? 0 : 1;
                std::cout << juce::String (rate, 0) << " " << param->getText (param->getValue(), 64) << " "
                          << latency << " " << peakAt << (ok ? "" : "   MISMATCH") << "\n";
            }
        }
        return failures == 0 ? 0 : 1;
    }

    // Largest sample-to-sample step over both channels, skipping the first
    // `from` samples (the start-up transient).
    float largestJump (const juce::AudioBuffer<float>& b, int from)
    {
        float jump = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = std::max (1, from); i < b.getNumSamples(); ++i)
                jump = std::max (jump, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
        return jump;
    }

    // The effect amount at work, for every oversampling choice: amounts 0, 50
    // and 100 give finite and clearly different outputs, none of them moves
    // the reported latency, and moving the amount while playing adds no step
    // larger than the renders with the amount held at either end.
    int amountCheck (const Options& o)
    {
        const double rate = o.rate;
        // 0.6 s of sine, with the first 0.1 s skipped in every measure; at 48 kHz that is 28800
        // samples with 4800 skipped.
        const int length = (int) (0.6 * rate);
        const int skip = (int) (0.1 * rate);
        const auto input = makeSignal ("sine", rate, length);
        int failures = 0;
        std::cout << "choice latency amount rms difference-to-previous\n";

        for (int choice = 0; ; ++choice)
        {
            // This instance only tells the loop how many choices there are, and it is released
            // before the renders.
            auto probe = loadOrReport (o, rate);
            if (probe == nullptr)
                return 1;
            auto* oversampling = probe->findParameter (o.param);
            if (oversampling == nullptr || ! oversampling->isDiscrete())
            {
                std::cerr << "error: no choice parameter " << o.param << "\n";
                return 1;
            }
            if (choice >= oversampling->getNumSteps())
                break;
            probe.reset();

            // One render per amount, each in a fresh instance; "moving" starts
            // at 0 and is set to 100 half-way through playback.
            auto renderAt = [&] (const juce::String& amount, int& latency, bool moving) -> juce::AudioBuffer<float>
            {
                auto session = loadOrReport (o, rate);
                juce::String error;
                // Any failure reports the error and returns an empty buffer with latency -1, which
                // the caller turns into exit code 2.
                if (session == nullptr || ! applySets (*session, o.sets, error)
                    || ! session->setParameterFromText (o.param, juce::String (choice), error)
                    || ! session->setParameterFromText ("quorvane", amount, error))
                {
                    std::cerr << "error: " << error << "\n";
                    latency = -1;
                    return {};
                }
                session->prepare (rate, o.block);
                latency = session->warmUpAndSettle();
                if (! moving)
                    return renderThrough (*session, input, o.block, 0);

                auto& plugin = session->plugin();
                juce::AudioBuffer<float> output (plugin.getTotalNumOutputChannels(), length);
                juce::AudioBuffer<float> work (session->getNumChannels(), o.block);
                for (int pos = 0; pos < length; pos += o.block)
                {
                    // True for exactly one block, the first starting at or after the midpoint; at
                    // 48 kHz with 512-sample blocks the midpoint is 14400, and the switch comes
                    // just before the block at 14848.
                    if (pos >= length / 2 && pos - o.block < length / 2)
                        session->setParameterFromText ("quorvane", "100", error);
                    const int n = std::min (o.block, length - pos);
                    work.setSize (work.getNumChannels(), n, false, false, true);
                    // The input always has two channels, so channels past the second reuse channel
                    // 1.
                    for (int ch = 0; ch < work.getNumChannels(); ++ch)
                        work.copyFrom (ch, 0, input, std::min (ch, 1), pos, n);
                    session->process (work);
                    for (int ch = 0; ch < output.getNumChannels(); ++ch)
                        output.copyFrom (ch, pos, work, ch, 0, n);
                }
                return output;
            };

            juce::AudioBuffer<float> previous;
            int firstLatency = -1;
            float heldJump = 0.0f;
            // Amounts in rising order, each compared with the one before it.
            for (const char* amount : { "0", "50", "100" })
            {
                int latency = 0;
                auto out = renderAt (amount, latency, false);
                if (latency < 0)
                    return 2;
                // The first amount's latency is the reference that the later amounts and the
                // moving render must match.
                if (firstLatency < 0)
                    firstLatency = latency;

                bool finite = true;
                double sum = 0.0, diff = 0.0;
                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                    for (int i = skip; i < out.getNumSamples(); ++i)
                    {
                        const float v = out.getSample (ch, i);
                        finite = finite && std::isfinite (v);
                        sum += (double) v * v;
                        if (previous.getNumSamples() > 0)
                        {
                            const double d = v - previous.getSample (ch, i);
                            diff += d * d;
                        }
                    }
                // Mean square over two channels times the measured length.
                const double rms = std::sqrt (sum / (2.0 * (length - skip)));
                // Root of the difference energy against the previous amount, relative to this
                // output's energy; the first amount has nothing to compare with and gets 1.0, so
                // it passes that test.
                const double relDiff = previous.getNumSamples() > 0 ? std::sqrt (diff / std::max (sum, 1e-30)) : 1.0;
                // "Clearly different": at least 5 % of the signal changes between neighbouring amounts.
                const bool ok = finite && rms > 1e-3 && relDiff > 0.05 && latency == firstLatency;
                failures += ok ? 0 : 1;
                std::cout << choice << " " << latency << " " << amount << " " << fixed (rms, 6) << " "
                          << fixed (relDiff, 4) << (ok ? "" : "   FAILED") << "\n";
                // Only the held ends, 0 and 100, set the step the moving render may reach.
                if (juce::String (amount) != "50")
                    heldJump = std::max (heldJump, largestJump (out, skip));
                previous = std::move (out);
            }

            int latency = 0;
            // Uses the same choice and --set values as the held renders, starting at amount 0 and
            // jumping to 100 midway.
            const auto moving = renderAt ("0", latency, true);
            const float movingJump = largestJump (moving, skip);
            // Allows 5 % more than the largest held step, plus 1e-4; a held step of 0.02 allows up
            // to 0.0211.
            const bool ok = movingJump <= heldJump * 1.05f + 1e-4f && latency == firstLatency;
            failures += ok ? 0 : 1;
            std::cout << choice << " moving: largest step " << fixed (movingJump, 6) << ", held " << fixed (heldJump, 6)
                      << (ok ? "" : "   CLICK") << "\n";
        }
        return failures == 0 ? 0 : 1;
    }
}

namespace
{
    // A host that sets up processing and processes without ever activating
    // the plug-in (so without prepareToPlay): every block must come back
    // silent, and the plug-in must survive it.
    int unactivatedProcess (const Options& o)
    {
        // The plug-in is loaded and --set applied but never prepared; processWithoutActivation
        // runs 8 blocks and reports one output peak per block.
        auto session = loadOrReport (o, o.rate);
        if (session == nullptr)
            return 1;
        if (! applySetsOrReport (*session, o))
            return 2;

        juce::Array<float> peaks;
        juce::String error;
        if (! processWithoutActivation (session->plugin(), o.rate, o.block, 8, peaks, error))
        {
            std::cerr << "error: " << error << "\n";
            return 1;
        }

        int loud = 0;
        for (int i = 0; i < peaks.size(); ++i)
        {
            // Only a peak of exactly zero counts as silent.
            loud += peaks[i] == 0.0f ? 0 : 1;
            std::cout << "block " << i << ": output peak " << juce::String (peaks[i], 6) << "\n";
        }
        std::cout << (loud == 0 ? "silent before activation: yes\n" : "silent before activation: NO\n");
        return loud == 0 ? 0 : 1;
    }
}

// Exit codes: 0 for success, 1 for a failed load or check, 2 for bad usage or settings.
int main (int argc, char* argv[])
{
    // Test builds log framework assertions: the host's own fail the command.
    auto& assertions = testsupport::AssertionLogger::install ({});
    // The framework's VST3 client on Linux runs its messages on a thread of
    // its own until a host run loop is attached, which only an open plug-in
    // view brings. A latency change during activation (called here on the
    // message thread) reaches the host from that thread. The editor check
    // stops tolerating it once the view is attached.
    assertions.tolerate (restartOffTheMessageThread,
                         "restartComponent from the plug-in's own message thread (no plug-in view attached yet)");
    // Sets up the message manager that HostSession::pumpMessages runs; it lives until main
    // returns, so it outlasts every session the commands create.
    juce::ScopedJuceInitialiser_GUI juceInit;

    Options options;
    juce::String error;
    if (! parseOptions (argc, argv, options, error))
    {
        // Help is recognised only when normal parsing fails, which happens for "help" or "--help"
        // given without a bundle argument.
        if (argc >= 2 && (juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "help"))
        {
            std::cout << usage;
            return 0;
        }
        std::cerr << "error: " << error << "\n" << usage;
        return 2;
    }

    int result = 2;
    // Unknown commands leave result at 2; the editor check gets the shots folder resolved against
    // the working directory, which is also where screenshots go without --shots.
    if (options.command == "inspect") result = inspect (options);
    else if (options.command == "render") result = render (options);
    else if (options.command == "state") result = stateRoundTrip (options);
    else if (options.command == "latency-table") result = latencyTable (options);
    else if (options.command == "impulse-check") result = impulseCheck (options);
    else if (options.command == "editor")
        result = editorCheck (options.bundle, options.shots.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (options.shots)
                                                                         : juce::File::getCurrentWorkingDirectory());
    else if (options.command == "amount-check") result = amountCheck (options);
    else if (options.command == "unactivated-process") result = unactivatedProcess (options);
    else std::cerr << "error: unknown command " << options.command << "\n" << usage;

    // A command that otherwise succeeded fails with 1 if any framework assertion was logged; a
    // failing result keeps its own code.
    if (assertions.count() > 0 && result == 0)
    {
        std::cerr << "error: the host hit " << assertions.count() << " framework assertion(s)\n";
        result = 1;
    }
    std::cout.flush();
    assertions.checksFinished();
    return result;
}
