#pragma once
#include <cstddef>
#include <cstdint>

// The handful of scalar types every part of the engine and the generated
// patchers agree on. Engine time is a double count of milliseconds.
namespace Kiln
{
using MillisecondTime = double;
using ParameterIndex = std::int64_t;   // signed: -1 marks "no parameter"
using ParameterValue = double;
using SampleValue = double;
using Index = std::size_t;             // counts of channels, frames, ports
using MessageTag = std::uint32_t;      // tagHash of a text
using ClockEventIndex = std::int64_t;
using DataRefIndex = std::int64_t;     // -1 while not yet assigned
using OutletIndex = std::int64_t;
using MidiPort = std::int32_t;
using TransportState = std::int32_t;

// How many events may wait for one block before anything on the audio thread
// has to grow: the room of a queued parameter interface's inbound queue, the
// engine's schedule and dispatch lists, and the change lists of a line in the
// patch. All three must agree, or values that the queue takes without
// allocating would make a list grow inside the block.
constexpr Index waitingEventRoom = 512;
}
