/*
 * Implements the engine interface for patcher tests by recording what each call receives in public
 * vectors, so a test can drive a patcher and then inspect what it sent. Clock events, number, list
 * and bang messages, parameter notices, parameter bangs and data-ref updates are kept in call
 * order, and preset touches are only counted. The remaining calls do nothing. getCurrentTime
 * returns the public now field, which the test sets before calling the patcher. Records are never
 * cleared here, so they pile up across calls until the test empties them.
 */
#pragma once

// An engine stand-in for patcher tests: it records what a patcher sends and
// lets the test set the engine time.

#include "runtime/EngineInterface.h"
#include "runtime/List.h"

#include <string>
#include <vector>

namespace testsupport
{

struct FakeEngine : Kiln::EngineInterface
{
    struct NumMessage { std::uint32_t tag, objectId; double value, time; };
    struct ListMessage { std::uint32_t tag, objectId; std::vector<double> values; double time; };
    // hasValue is true only for events from scheduleClockEventWithValue; otherwise value is 0.0
    // and carries no meaning.
    struct Clock { Kiln::EventTarget* target; std::int64_t index; double time; bool hasValue; double value; };

    // Set this directly to move the engine time the patcher reads through getCurrentTime.
    double now = 0.0;
    std::vector<NumMessage> numMessages;
    std::vector<ListMessage> listMessages;
    std::vector<Clock> clocks;
    std::vector<std::int64_t> dataRefUpdates;
    std::vector<std::int64_t> parameterBangs;
    int presetTouches = 0;
    struct ParameterNotice { std::int64_t index; double value; bool ignoreValue; };
    std::vector<ParameterNotice> parameterNotices;
    struct BangMessage { std::uint32_t tag, objectId; double time; };
    std::vector<BangMessage> bangMessages;

    // Returns copies of the recorded number messages whose tag and object id both match, in send
    // order; the result is empty when none match.
    std::vector<NumMessage> numMessagesFor (std::uint32_t tag, std::uint32_t objectId) const
    {
        std::vector<NumMessage> out;
        for (const auto& m : numMessages)
            if (m.tag == tag && m.objectId == objectId)
                out.push_back (m);
        return out;
    }

    void scheduleClockEvent (Kiln::EventTarget* target, int64_t eventIndex, double time) override
    {
        clocks.push_back ({ target, eventIndex, time, false, 0.0 });
    }
    void scheduleClockEventWithValue (Kiln::EventTarget* target, int64_t eventIndex, double time, double value) override
    {
        clocks.push_back ({ target, eventIndex, time, true, value });
    }
    // The flush calls do nothing, so clock events already recorded stay in clocks.
    void flushClockEvents (Kiln::EventTarget*, int64_t, bool) override {}
    void flushClockEventsWithValue (Kiln::EventTarget*, int64_t, double, bool) override {}
    void sendMidiEvent (int32_t, uint8_t, uint8_t, uint8_t, double) override {}
    void sendMidiEventList (int32_t, const Kiln::listbase<double>&, double) override {}
    void sendOutlet (Kiln::EngineLink*, Kiln::OutletIndex, double, int32_t) override {}
    void sendDataRefUpdated (int64_t index) override { dataRefUpdates.push_back (index); }
    void sendTempoEvent (double) override {}
    void sendTransportEvent (int32_t) override {}
    void sendBeatTimeEvent (double) override {}
    void sendTimeSignatureEvent (int32_t, int32_t) override {}
    void sendNumMessage (uint32_t tag, uint32_t objectId, double number, double time) override
    {
        numMessages.push_back ({ tag, objectId, number, time });
    }
    void sendListMessage (uint32_t tag, uint32_t objectId, const Kiln::listbase<double>& l, double time) override
    {
        // Copies the list element by element into the record, so it stays readable after the call
        // returns.
        ListMessage m { tag, objectId, {}, time };
        for (size_t i = 0; i < l.size(); ++i)
            m.values.push_back (l[i]);
        listMessages.push_back (m);
    }
    void sendBangMessage (uint32_t tag, uint32_t objectId, double time) override
    {
        bangMessages.push_back ({ tag, objectId, time });
    }
    void sendParameter (int64_t index, double value, bool ignoreValue) override
    {
        parameterNotices.push_back ({ index, value, ignoreValue });
    }
    // Parameter changes record nothing; only parameter bangs are kept, and their time argument is
    // dropped.
    void scheduleParameterChange (int64_t, double, double) override {}
    void scheduleParameterBang (int64_t index, double) override { parameterBangs.push_back (index); }
    void retargetEvents (Kiln::PatcherEventTarget*, Kiln::PatcherEventTarget*) override {}
    void rescheduleEventsForTarget (Kiln::PatcherEventTarget*) override {}
    double getCurrentTime() override { return now; }
    void presetTouched() override { ++presetTouches; }
};

} // namespace testsupport
