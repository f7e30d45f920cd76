#pragma once
#include "TestPatcher.h"
#include "runtime/Engine.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testkiln
{
// An engine running a TestPatcher at 1000 Hz, so one frame is exactly one
// millisecond of engine time and block boundaries are easy to reason about.
class EngineFixture : public ::testing::Test
{
protected:
    static constexpr double rate = 1000.0;
    static constexpr Kiln::Index blockSize = 10;

    TestPatcher& install (std::vector<std::string> ids = { "a" },
                          std::function<void (TestPatcher&)> onInitialize = {})
    {
        auto* p = new TestPatcher (std::move (ids), shared);
        p->onInitialize = std::move (onInitialize);
        patcher = p;
        engine.setPatcher (TestPatcher::own (p));
        return *p;
    }

    void prepare (double sampleRate = rate, Kiln::Index maxBlock = blockSize)
    {
        engine.prepareToProcess (sampleRate, maxBlock, true);
    }

    void processBlock (Kiln::Index frames = blockSize)
    {
        StereoBuffers b (frames);
        engine.process (b.ins, 2, b.outs, 2, frames, nullptr, nullptr);
    }

    // The log lines written since the last call (events, prepares, ...).
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> lines (shared->log.begin() + static_cast<std::ptrdiff_t> (logMark), shared->log.end());
        logMark = shared->log.size();
        return lines;
    }

    std::shared_ptr<TestPatcher::Shared> shared = std::make_shared<TestPatcher::Shared>();
    Kiln::Engine engine;
    TestPatcher* patcher = nullptr;
    std::size_t logMark = 0;
};

using Lines = std::vector<std::string>;
}
