/*
 * Defines RecordingTarget, a PatcherEventTarget that turns each event call into one text line in
 * calls, formed as the target's name, a dot, the operation and its arguments separated by spaces.
 * Tests compare these lines to check which events arrived and in what order. List events also keep
 * the address of the list's storage and then run an optional hook.
 */
#pragma once
#include "runtime/EventTarget.h"
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace testkiln
{
// An event target that writes every call it receives as one line of text.
struct RecordingTarget : Kiln::PatcherEventTarget
{
    explicit RecordingTarget (std::string name = "p") : name (std::move (name)) {}

    // The fold expression streams each argument after a space, so each line follows the argument
    // order of its override.
    template <typename... Args>
    void record (const char* op, const Args&... args)
    {
        std::ostringstream s;
        s << name << '.' << op;
        ((s << ' ' << args), ...);
        calls.push_back (s.str());
    }

    void processMidiEvent (Kiln::MillisecondTime t, Kiln::MidiPort port, const std::uint8_t* data, Kiln::Index length) override
    {
        std::ostringstream bytes;
        // MIDI bytes are joined by commas as decimals, so they stay one space-free item on the
        // line.
        for (Kiln::Index i = 0; i < length; ++i)
            bytes << (i ? "," : "") << int (data[i]);
        record ("midi", t, port, bytes.str(), length);
    }
    void processClockEvent (Kiln::MillisecondTime t, Kiln::ClockEventIndex i, bool hasValue, Kiln::ParameterValue v) override { record ("clock", t, i, hasValue, v); }
    void processNormalizedParameterEvent (Kiln::ParameterIndex i, Kiln::ParameterValue v, Kiln::MillisecondTime t) override { record ("normParam", i, v, t); }
    void processParameterEvent (Kiln::ParameterIndex i, Kiln::ParameterValue v, Kiln::MillisecondTime t) override { record ("param", i, v, t); }
    void processOutletEvent (Kiln::EngineLink* sender, Kiln::OutletIndex i, Kiln::ParameterValue v, Kiln::MillisecondTime t) override
    {
        // Only whether a sender was given is recorded, which keeps pointer values out of the
        // lines.
        record ("outlet", sender != nullptr ? "sender" : "null", i, v, t);
    }
    // The sender is not recorded for events at the current time.
    void processOutletAtCurrentTime (Kiln::EngineLink*, Kiln::OutletIndex i, Kiln::ParameterValue v) override { record ("outletNow", i, v); }
    void processDataViewUpdate (Kiln::DataRefIndex i, Kiln::MillisecondTime t) override { record ("dataView", i, t); }
    void processNumMessage (Kiln::MessageTag tag, Kiln::MessageTag id, Kiln::MillisecondTime t, Kiln::ParameterValue v) override { record ("num", tag, id, t, v); }
    void processListMessage (Kiln::MessageTag tag, Kiln::MessageTag id, Kiln::MillisecondTime t, const Kiln::list& l) override
    {
        std::ostringstream items;
        for (std::size_t i = 0; i < l.size(); ++i)
            items << (i ? "," : "") << l.data()[i];
        // The storage address is kept so tests can compare it with the list they sent.
        lastListStorage = l.data();
        record ("list", tag, id, t, "[" + items.str() + "]");
        // The hook runs after the line is recorded, so it already finds this call in calls.
        if (onList)
            onList();
    }
    void processBangMessage (Kiln::MessageTag tag, Kiln::MessageTag id, Kiln::MillisecondTime t) override { record ("bang", tag, id, t); }
    void processTempoEvent (Kiln::MillisecondTime t, double tempo) override { record ("tempo", t, tempo); }
    void processTransportEvent (Kiln::MillisecondTime t, Kiln::TransportState s) override { record ("transport", t, s); }
    void processBeatTimeEvent (Kiln::MillisecondTime t, double b) override { record ("beatTime", t, b); }
    void processTimeSignatureEvent (Kiln::MillisecondTime t, std::int32_t n, std::int32_t d) override { record ("timeSig", t, n, d); }
    void processParameterBangEvent (Kiln::ParameterIndex i, Kiln::MillisecondTime t) override { record ("paramBang", i, t); }

    std::string name;
    std::vector<std::string> calls;
    const double* lastListStorage = nullptr;
    std::function<void()> onList;
};
}
