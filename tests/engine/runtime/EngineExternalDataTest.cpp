/*
 * Tests how the engine handles a patcher's data refs from outside: which refs it records, how
 * queued set and release events reach a ref, and how long the touched flag lasts. It runs on
 * EngineFixture at 1000 Hz with 10-frame blocks. The request helper builds an ExternalDataEvent
 * with one float64 channel at 48000 Hz and an optional release callback. Posted events change
 * nothing until the next process call.
 */
#include "EngineFixture.h"
#include "runtime/DataRef.h"
#include "runtime/TextBuffer.h"
#include <memory>

namespace
{
using namespace Kiln;
using namespace testkiln;

using EngineExternalData = EngineFixture;

// Each event gets its own shared name buffer. Data, size and release callback default to empty, as
// a release request needs none of them.
ExternalDataEvent request (const char* name, std::int32_t kind, char* data = nullptr, std::uint64_t size = 0,
                           ExternalDataReleaseCallback release = {})
{
    ExternalDataEvent e;
    e.name = std::make_shared<TextBuffer> (name);
    e.kind = kind;
    e.data = data;
    e.sizeInBytes = size;
    e.dataType = DataType { DataType::float64, 1 };
    e.sampleRate = 48000.0;
    e.releaseCallback = std::move (release);
    return e;
}

// Of three refs, the internal one and the unnamed one are skipped. The single recorded entry keeps
// index 2, its position in the patcher's list.
TEST_F (EngineExternalData, OnlyNamedExternalDataRefsAreRecordedInPatcherOrder)
{
    DataRef internalRef, unnamed, table;
    internalRef.setName ("poke");
    internalRef.internal = true;
    table.setName ("table");
    table.setTag ("data");

    auto* p = new TestPatcher ({ "a" }, shared);
    p->dataRefs = { &internalRef, &unnamed, &table };
    engine.setPatcher (TestPatcher::own (p));

    const auto& refs = engine.getExternalDataRefs();
    ASSERT_EQ (refs.size(), 1u);
    EXPECT_EQ (refs[0]->name, "table");
    EXPECT_EQ (refs[0]->tag, "data");
    EXPECT_EQ (refs[0]->index, 2);
    EXPECT_EQ (refs[0]->dataRef, &table);
}

// One block runs first and the log is drained, so later takeLog calls hold only lines caused by
// the data events. Posting for "missing" still succeeds but adds no log line.
TEST_F (EngineExternalData, QueuedDataIsHandedOverAtTheNextBlockAndReleasedBackToItsOwner)
{
    DataRef table;
    table.setName ("table");
    auto* p = new TestPatcher ({ "a" }, shared);
    p->dataRefs = { &table };
    engine.setPatcher (TestPatcher::own (p));
    patcher = p;
    prepare();
    processBlock();
    takeLog();

    std::vector<double> outside (16, 0.5);
    std::vector<std::string> released;
    auto onRelease = [&] (const char* name, char* data)
    {
        released.push_back (std::string (name) + (data == reinterpret_cast<char*> (outside.data()) ? " outside" : " other"));
    };

    EXPECT_TRUE (engine.postExternalDataEvent (request ("table", ExternalDataEvent::setData,
                                                        reinterpret_cast<char*> (outside.data()), 128, onRelease)));
    EXPECT_TRUE (engine.postExternalDataEvent (request ("missing", ExternalDataEvent::setData)));
    EXPECT_EQ (table.data, nullptr);
    processBlock();
    EXPECT_EQ (takeLog(), (Lines { "p.dataView 0 10" }));
    // After setData, the ref points at the outside vector as unowned 128 bytes, taking its rate
    // and channels from the event.
    EXPECT_EQ (table.data, reinterpret_cast<char*> (outside.data()));
    EXPECT_EQ (table.sizeInBytes, 128u);
    EXPECT_FALSE (table.owned);
    EXPECT_EQ (table.sampleRate, 48000.0);
    EXPECT_EQ (table.dataType.channels, 1u);

    // Release runs the callback with the ref's name and the same pointer, then clears the ref's
    // data.
    engine.postExternalDataEvent (request ("table", ExternalDataEvent::releaseData));
    processBlock();
    EXPECT_EQ (takeLog(), (Lines { "p.dataView 0 20" }));
    EXPECT_EQ (released, (std::vector<std::string> { "table outside" }));
    EXPECT_EQ (table.data, nullptr);
}

// The flag set before the block is still visible inside process, and it is cleared once the block
// ends.
TEST_F (EngineExternalData, TouchedFlagIsClearedAfterEachBlock)
{
    DataRef table;
    table.setName ("table");
    auto* p = new TestPatcher ({ "a" }, shared);
    p->dataRefs = { &table };
    p->onProcess = [&] (TestPatcher&, Index) { EXPECT_TRUE (table.touched); };
    engine.setPatcher (TestPatcher::own (p));
    prepare();
    table.touched = true;
    processBlock();
    EXPECT_FALSE (table.touched);
}
}
