// The top patcher shell inside the real engine: the table's data-view
// update travels as an engine event and reaches the width stage's readers.

#include "patcher/MidSideWidth.h"
#include "patcher/SoftClippingOverdrive.h"
#include "patcher/ToneShaping.h"
#include "runtime/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Kiln;

TEST (TopPatcherShell, TableViewsFollowTheEnginesDataViewUpdate)
{
    Engine engine;
    auto* top = new TopPatcher();
    ASSERT_TRUE (engine.setPatcher (UniquePatcherPtr (top)));
    ASSERT_TRUE (engine.prepareToProcess (48000.0, 64, false));

    // Allocated and zeroed at initialisation, but the readers only see
    // frames once the update has been delivered.
    ASSERT_NE (top->getPokeDataRef().data, nullptr);
    EXPECT_EQ (top->getPokeDataRef().sizeInBytes, 4096u);
    EXPECT_EQ (top->getWidthStage().getSideReader().lastFrameIndex, -1);

    std::vector<double> inL (64, 0.5), inR (64, 0.5), outL (64), outR (64);
    const double* ins[2] = { inL.data(), inR.data() };
    double* outs[2] = { outL.data(), outR.data() };
    engine.process (ins, 2, outs, 2, 64, nullptr, nullptr);
    EXPECT_EQ (top->getWidthStage().getSideReader().lastFrameIndex, 511);
    EXPECT_EQ (top->getWidthStage().getMidReader().lastFrameIndex, 511);
    // The start-up events ran before the audio: the table is filled.
    // table[k] = sqrt(fold(k + 1) * 0.003906): frame 255 is the peak, 256 the
    // first step down (the data ref holds bytes; read it as doubles).
    const auto* table = reinterpret_cast<const double*> (top->getPokeDataRef().data);
    EXPECT_EQ (table[255], std::sqrt (256 * 0.003906));
    EXPECT_EQ (table[256], std::sqrt (255 * 0.003906));
    EXPECT_EQ (table[511], 0.0);

    for (int i = 0; i < 10; ++i)
        engine.process (ins, 2, outs, 2, 64, nullptr, nullptr);
    EXPECT_TRUE (std::isfinite (outL[63]));
    EXPECT_NE (outL[63], 0.0);
    EXPECT_EQ (outL[63], outR[63]);
    EXPECT_EQ (top->getSampleCounter(), 11u * 64u);
}
